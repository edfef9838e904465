/*
 * Turns log levels into one-letter tags and display names, and raw integers into levels after a
 * range check.
 */
#include "LogLevel.h"

namespace LogLevels {

QString tag(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("E");
    case LogLevel::Info:
        return QStringLiteral("I");
    case LogLevel::Debug:
        return QStringLiteral("D");
    }
    // Reached only by a value that matches none of the cases above.
    return QStringLiteral("?");
}

QString displayName(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("Errors only");
    case LogLevel::Info:
        return QStringLiteral("Normal (info + errors)");
    case LogLevel::Debug:
        return QStringLiteral("Verbose (all)");
    }
    return QString();
}

std::optional<LogLevel> fromRaw(int raw)
{
    // Keeps the cast below within 0 to 2: 3 gives nullopt, and so does -1.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return LogLevel(raw);
}

QList<LogLevel> all()
{
    return {LogLevel::Error, LogLevel::Info, LogLevel::Debug};
}

} // namespace LogLevels
