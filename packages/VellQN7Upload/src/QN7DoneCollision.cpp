/*
 * Converts a policy to its text and back; reading tries the text of each listed policy, so a new
 * one needs both a switch case and a list entry.
 */
#include "QN7DoneCollision.h"

#include <QHash>

QString rawValue(QN7DoneCollision policy)
{
    switch (policy) {
    case QN7DoneCollision::replace:
        return QStringLiteral("replace");
    case QN7DoneCollision::keepBoth:
        return QStringLiteral("keepBoth");
    }
    return QString();
}

std::optional<QN7DoneCollision> doneCollisionFromRawValue(const QString &raw)
{
    for (QN7DoneCollision policy : allDoneCollisions()) {
        // The match is exact, case included: "Replace" gives none.
        if (rawValue(policy) == raw)
            return policy;
    }
    return std::nullopt;
}

const QList<QN7DoneCollision> &allDoneCollisions()
{
    static const QList<QN7DoneCollision> all{QN7DoneCollision::replace, QN7DoneCollision::keepBoth};
    return all;
}

size_t qHash(QN7DoneCollision policy, size_t seed) noexcept
{
    return qHash(rawValue(policy), seed);
}
