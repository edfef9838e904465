/*
 * Builds import errors from a kind and a ready-made message; the hash combines the same two
 * values.
 */
#include "QN7ImportError.h"

#include <QHash>

// m_what is made from the member, since the parameter has been moved from; m_description must
// therefore be declared before m_what.
QN7ImportError::QN7ImportError(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

QN7ImportError QN7ImportError::alreadyImporting()
{
    return QN7ImportError(Kind::alreadyImporting, QStringLiteral("Still adding files — wait or cancel"));
}

QN7ImportError QN7ImportError::uploadFolderUnavailable(const QString &folder, const QString &detail)
{
    return QN7ImportError(Kind::uploadFolderUnavailable,
                          QStringLiteral("Couldn't create the folder “%1”: %2").arg(folder, detail));
}

QString QN7ImportError::description() const
{
    return m_description;
}

size_t qHash(const QN7ImportError &error, size_t seed) noexcept
{
    return qHashMulti(seed, int(error.kind()), error.description());
}
