/*
 * Compares a listing with the stored set before replacing that set; an empty listing forgets every
 * name.
 */
#include "QN7LoggedNames.h"

#include <utility>

QStringList QN7LoggedNames::note(const QStringList &names)
{
    QStringList fresh;
    for (const QString &name : names)
        if (!m_names.contains(name))
            fresh << name;
    m_names = QSet<QString>(names.cbegin(), names.cend());
    return fresh;
}
