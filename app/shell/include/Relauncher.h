#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Starts the program again once this process has ended: a detached "/bin/sh -c" polls every
// 0.2 s until the old process is gone, then runs the program, which reaches the shell as "$0" and
// is never spliced into the script, so no path can become shell code. A process id that the
// system reuses would keep the old one "running" for ever: the shell gives up after a bound
// (30 s) and starts nothing.
class Relauncher {
public:
    static constexpr std::chrono::milliseconds defaultBound{30000};
    static constexpr std::chrono::milliseconds pollInterval{200};

    // The shell script that waits for pid (at most bound) and then runs "$0".
    static QString script(qint64 pid, std::chrono::milliseconds bound = defaultBound);

    // Starts the relauncher for program (by default the running program, "$APPIMAGE" when set)
    // waiting for pid (by default this process). Answers the shell's process id, none when it
    // could not be started.
    static std::optional<qint64> launch(const QString &program = QString(), qint64 pid = 0,
                                        std::chrono::milliseconds bound = defaultBound);
    // Stops a relauncher before it starts anything (the quit it was meant to follow did not come).
    static void cancel(qint64 relauncherPid);
};
