/*
 * Starts an installed application by its desktop id unless a process of the same user already runs
 * its program. Both entry points resolve the id to a program path through DesktopEntry and look
 * for that path among the processes in /proc. launchIfNeeded() does so on a worker thread, so a
 * failed start surfaces through the future, not from the call.
 */
#include "AppLauncher.h"

#include "AppLaunchError.h"
#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace AppLauncher {

namespace {

bool isScript(const QString &program)
{
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

bool ownedByUs(const QString &procFolder)
{
    // A process that ended since /proc was listed makes stat() fail and counts as not ours.
    struct stat info;
    return ::stat(QFile::encodeName(procFolder).constData(), &info) == 0 && info.st_uid == ::getuid();
}

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the plain path then stays
    // comparable.
    return resolved.isEmpty() ? path : resolved;
}

// The script named after the interpreter and its options.
bool commandLineNames(const QString &procFolder, const QString &program)
{
    QFile file(procFolder + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> argv = file.read(64 * 1024).split('\0');
    // Starts after the interpreter. For "python3 -u /opt/tool x", "-u" is skipped and "/opt/tool"
    // alone decides; "x" is never looked at.
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString argument = QFile::decodeName(argv.at(i));
        if (argument.startsWith(u'-'))
            continue;
        return canonical(argument) == program;
    }
    return false;
}

QList<qint64> processIds()
{
    QList<qint64> pids;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    // Sorted so that, of several matching processes, the lowest id is the one reported.
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<RunningApplication> runningFrom(const QString &desktopId, const QString &program)
{
    const QString target = canonical(program);
    // A script's /exe link points to its interpreter, so only for scripts is the command line
    // compared too.
    const bool script = isScript(target);
    for (const qint64 pid : processIds()) {
        const QString folder = QStringLiteral("/proc/") + QString::number(pid);
        if (!ownedByUs(folder))
            continue;
        const QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        if (executable == target || (script && !executable.isEmpty() && commandLineNames(folder, target)))
            return RunningApplication{pid, desktopId, program};
    }
    return std::nullopt;
}

LaunchResult launch(const QString &desktopId, const QStringList &arguments)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::find(desktopId);
    const std::optional<QString> program = entry ? entry->program() : std::nullopt;
    if (!program)
        throw AppLaunchError::notInstalled(desktopId);
    if (const std::optional<RunningApplication> running = runningFrom(desktopId, *program))
        return {*running, true};

    // Has a value here: program() already parsed the same Exec, and the arguments do not affect
    // parsing. Its first item is the command, replaced below by the resolved path.
    QStringList line = *entry->commandLine(arguments);
    line.removeFirst();
    QProcess process;
    process.setProgram(*program);
    process.setArguments(line);
    if (!entry->workingDirectory.isEmpty())
        process.setWorkingDirectory(entry->workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        throw AppLaunchError::startFailed(desktopId, process.errorString());
    return {RunningApplication{pid, desktopId, *program}, false};
}

} // namespace

std::optional<RunningApplication> runningApplication(const QString &desktopId)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::find(desktopId);
    const std::optional<QString> program = entry ? entry->program() : std::nullopt;
    if (!program)
        return std::nullopt;
    return runningFrom(desktopId, *program);
}

// The id and the arguments are captured by copy, as the caller's references may be gone when the
// worker runs.
QFuture<LaunchResult> launchIfNeeded(const QString &desktopId, bool activates, const QStringList &arguments)
{
    Q_UNUSED(activates)
    return QtConcurrent::run([desktopId, arguments] { return launch(desktopId, arguments); });
}

} // namespace AppLauncher
