/*
 * Starts a detached shell that polls until the old process is gone and then becomes the new
 * program, or gives up after a bounded number of polls.
 */
#include "Relauncher.h"

#include "RunningProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <csignal>

QString Relauncher::script(qint64 pid, std::chrono::milliseconds bound)
{
    // Rounded up so that a partial interval still gets a poll: 1100 ms at 200 ms each gives 6.
    const qint64 polls = (bound.count() + pollInterval.count() - 1) / pollInterval.count();
    return QStringLiteral("n=0; while kill -0 %1 2>/dev/null; do n=$((n+1)); "
                          "if [ \"$n\" -gt %2 ]; then exit 1; fi; sleep 0.2; done; exec \"$0\"")
        .arg(pid)
        .arg(polls);
}

std::optional<qint64> Relauncher::launch(const QString &program, qint64 pid, std::chrono::milliseconds bound)
{
    const QString path = program.isEmpty() ? RunningProgram::path() : program;
    const qint64 waitFor = pid > 0 ? pid : QCoreApplication::applicationPid();
    qint64 shell = 0;
    // From the home folder: the old working folder may vanish with the old process (a mounted
    // AppImage).
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script(waitFor, bound), path},
                                 QDir::homePath(), &shell) ||
        shell <= 0)
        return std::nullopt;
    return shell;
}

void Relauncher::cancel(qint64 relauncherPid)
{
    // Zero or a negative pid would make kill() signal a whole process group.
    if (relauncherPid > 0)
        ::kill(pid_t(relauncherPid), SIGTERM);
}
