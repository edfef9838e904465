/*
 * Joins a record's account and location ID with " / ".
 */
#include "QN7DoneRecord.h"

QString QN7DoneRecord::label() const
{
    return account + QStringLiteral(" / ") + locationID;
}
