/*
 * Builds the error raised when an application cannot be started, and its readable message, which
 * the constructor renders from the kind, the identifier and the reason.
 */
#include "AppLaunchError.h"

#include <QStringList>

namespace {

QString shortName(const QString &identifier)
{
    // "org.example.Viewer" gives "Viewer"; an identifier made only of dots has no parts and is
    // returned whole.
    const QStringList parts = identifier.split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? identifier : parts.last();
}

} // namespace

AppLaunchError::AppLaunchError(Kind kind, QString identifier, QString reason)
    : m_kind(kind)
    , m_identifier(std::move(identifier))
    , m_reason(std::move(reason))
{
    // Must stay in the body: errorDescription() reads the members set just above.
    m_what = errorDescription().toUtf8();
}

AppLaunchError AppLaunchError::notInstalled(const QString &identifier)
{
    return AppLaunchError(Kind::notInstalled, identifier, {});
}

AppLaunchError AppLaunchError::startFailed(const QString &identifier, const QString &reason)
{
    return AppLaunchError(Kind::startFailed, identifier, reason);
}

QString AppLaunchError::errorDescription() const
{
    if (m_kind == Kind::startFailed)
        return shortName(m_identifier) + QStringLiteral(" could not be started (") + m_reason + u')';
    return shortName(m_identifier) + QStringLiteral(" is not installed (no application found for \"") + m_identifier +
           QStringLiteral("\")");
}
