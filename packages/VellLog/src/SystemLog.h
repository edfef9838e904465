#pragma once

#include <QString>

// The systemd journal, reached without the facade (sinks never log through it).
namespace SystemLog {
enum class Priority { Critical = 2, Error = 3, Notice = 5, Info = 6, Debug = 7 };

// The subsystem under which this process's records appear: the desktop file name or the
// application name, else "VellLog".
QString defaultSubsystem();
// Sends one record; does nothing where no journal runs.
void send(const QString &subsystem, const QString &category, Priority priority, const QString &message);
} // namespace SystemLog
