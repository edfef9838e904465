#pragma once

#include <QList>
#include <QString>
#include <optional>

// Severity of a log entry. A smaller raw value is more severe.
enum class LogLevel : int { Error = 0, Info = 1, Debug = 2 };

namespace LogLevels {
QString tag(LogLevel level);
QString displayName(LogLevel level);
std::optional<LogLevel> fromRaw(int raw);
QList<LogLevel> all();
} // namespace LogLevels
