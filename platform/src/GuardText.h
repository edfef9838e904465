#pragma once

#include <QString>

#include <cstring>

// The words the single-instance guard and its hand-over socket share: the one prefix of their
// log lines, and the system's text for an error number.
namespace GuardText {

inline QString line(const QString &text)
{
    return QStringLiteral("[SingleInstanceGuard] ") + text;
}

inline QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace GuardText
