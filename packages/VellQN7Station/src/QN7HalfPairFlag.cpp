/*
 * Gives each half-pair flag its own name as text; a value outside the three cases gives an empty
 * string.
 */
#include "QN7HalfPairFlag.h"

QString toString(QN7HalfPairFlag flag)
{
    switch (flag) {
    case QN7HalfPairFlag::incomplete:
        return QStringLiteral("incomplete");
    case QN7HalfPairFlag::cantMakeThumbnail:
        return QStringLiteral("cantMakeThumbnail");
    case QN7HalfPairFlag::movieAlreadyDone:
        return QStringLiteral("movieAlreadyDone");
    }
    return {};
}
