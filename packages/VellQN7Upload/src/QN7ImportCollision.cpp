/*
 * Maps each collision policy to a fixed text and back. Reading goes through the list of policies
 * and compares with rawValue(), so a new policy must be added to both the switch and the list.
 */
#include "QN7ImportCollision.h"

#include <QHash>

QString rawValue(QN7ImportCollision policy)
{
    switch (policy) {
    case QN7ImportCollision::skip:
        return QStringLiteral("skip");
    case QN7ImportCollision::replace:
        return QStringLiteral("replace");
    case QN7ImportCollision::duplicate:
        return QStringLiteral("duplicate");
    }
    return QString();
}

// The match is exact, case included; unknown or empty text gives nullopt.
std::optional<QN7ImportCollision> importCollisionFromRawValue(const QString &raw)
{
    for (QN7ImportCollision policy : allImportCollisions()) {
        if (rawValue(policy) == raw)
            return policy;
    }
    return std::nullopt;
}

const QList<QN7ImportCollision> &allImportCollisions()
{
    static const QList<QN7ImportCollision> all{QN7ImportCollision::skip, QN7ImportCollision::replace,
                                               QN7ImportCollision::duplicate};
    return all;
}

size_t qHash(QN7ImportCollision policy, size_t seed) noexcept
{
    return qHash(rawValue(policy), seed);
}
