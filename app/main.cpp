#include "AccessibleViews.h"
#include "AppIcon.h"
#include "AppShell.h"
#include "AppVersionInfo.h"
#include "AutostartEntry.h"
#include "CloseOrQuit.h"
#include "ConsoleLogSink.h"
#include "DistributedNotificationCenter.h"
#include "FilePathBytes.h"
#include "LaunchCommandLine.h"
#include "LegacyFolderQueryResponder.h"
#include "Log.h"
#include "LogText.h"
#include "PlatformPaths.h"
#include "QN7DoneIndex.h"
#include "QN7UploadStation.h"
#include "RotatingFileLogSink.h"
#include "SettingsStore.h"
#include "SingleInstanceGuard.h"
#include "UnixSignalQuit.h"
#include "QtMessageLog.h"
#include "UploaderModel.h"
#include "WorkerPools.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Keeps what is logged while the instance guard decides, before the log file may be opened: the
// running copy's file gets those lines too once it has one (a second copy's stay on the console).
class HeldLogSink : public LogSink {
public:
    void write(const LogEntry &entry) override
    {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<LogEntry> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

// Without a display the uploader still runs, headless, as a plain core application.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    const bool graphical = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (graphical)
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

// A modal alert needs a real screen; offscreen it would wait for a click nobody can give.
bool canShowAlert()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != QLatin1StringView("offscreen") &&
           QGuiApplication::platformName() != QLatin1StringView("minimal");
}

SingleInstanceGuard::Request guardRequest(const QByteArrayList &files)
{
    SingleInstanceGuard::Request request;
    request.arguments = QCoreApplication::arguments();
    request.files = files;
    request.log = [](const QString &line) { Log::shared().info(QStringLiteral("app"), line); };
    request.alert = [](const QString &title, const QString &message) {
        if (!canShowAlert())
            return;
        AppShell::alreadyRunningBox(title, message)->exec();
    };
    return request;
}

} // namespace

int main(int argc, char *argv[])
{
    // First of all, so that what Qt says while it starts reaches the log too.
    QtMessageLog::install();
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(PlatformPaths::applicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELL_VERSION));

    // Read once, before the instance lock: --help and --version answer even while a copy runs,
    // and an unknown option is refused instead of being taken for a file. The arguments as their
    // bytes (Qt has taken its own options out of argv): a file's name need not be UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FilePathBytes::carriedAsText(QByteArray(argv[i]));
    const LaunchCommandLine commandLine =
        LaunchCommandLine::parse(arguments, FilePathBytes::carriedAsText(QFile::encodeName(QDir::currentPath())));
    if (commandLine.outcome != LaunchCommandLine::Outcome::run) {
        const QByteArray text = commandLine.text.toLocal8Bit();
        std::FILE *stream = commandLine.outcome == LaunchCommandLine::Outcome::answer ? stdout : stderr;
        std::fwrite(text.constData(), 1, size_t(text.size()), stream);
        std::fflush(stream);
        return commandLine.outcome == LaunchCommandLine::Outcome::answer ? 0 : LaunchCommandLine::refusedExitCode;
    }
    // A file that is not there is said where it was typed, by this copy or by a later one whose
    // files go to the running copy (which logs it).
    QByteArrayList files;
    for (const QString &file : commandLine.files) {
        files << FilePathBytes::bytesOfCarried(file);
        struct stat st {};
        if (::stat(files.constLast().constData(), &st) == 0)
            continue;
        const QString what = files.constLast().isEmpty() ? QStringLiteral("(an empty path): the path is empty")
                                                         : escapeLogText(FilePathBytes::logText(files.constLast())) +
                                                               QStringLiteral(": no such file");
        const QByteArray line =
            (QCoreApplication::applicationName() + QStringLiteral(": ") + what + QStringLiteral(", not added\n"))
                .toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::fflush(stderr);
    QCoreApplication::setOrganizationDomain(QStringLiteral("vell.org"));
    if (auto *gui = qobject_cast<QApplication *>(app.get())) {
        gui->setQuitOnLastWindowClosed(false);
        // Before any window exists, so every control gets the program's own screen-reader view.
        AccessibleViews::install();
        QGuiApplication::setDesktopFileName(QStringLiteral("org.vell.VellHttpUploader"));
        // Every window's own picture (title bar, task list), installed or not.
        QApplication::setWindowIcon(AppIcon::icon());
    }

    // Installed first: a SIGTERM during start-up still ends the process cleanly.
    UnixSignalQuit quitOnSignal;
    QObject::connect(&quitOnSignal, &UnixSignalQuit::signalled, [](int number) {
        Log::shared().info(QStringLiteral("app"), QStringLiteral("signal %1 received, quitting").arg(number));
        // Marks the quit first, so closing windows on the way out asks nothing.
        CloseOrQuit::quit();
        // Before the main loop runs, quit() does nothing; a second copy waiting in its alert
        // must still end, so every running loop is ended too.
        QCoreApplication::exit(0);
    });

    // The guard decides before the log file, the model or a station exists, so a second copy
    // never writes to the running copy's log and never uploads; its lines go to the console.
    Log &log = Log::shared();
    log.setMinimumLevel(LogLevel::Info);
    const auto console = std::make_shared<ConsoleLogSink>();
    const auto held = std::make_shared<HeldLogSink>();
    log.setSinks({console, held});
    SingleInstanceGuard guard;
    // An empty path names nothing (said above); the running copy is not asked about it.
    QByteArrayList handOver = files;
    handOver.removeAll(QByteArray());
    if (!guard.enforce(guardRequest(handOver))) {
        log.flush();
        log.setSinks({});
        // Success only once the running copy confirmed it took the files; otherwise the alert has
        // said how many were not added (or why this copy did not start).
        return !guard.refusedToStart() && guard.handedOver() ? 0 : 1;
    }

    AppVersionInfo::setCommitHashProvider(&AppVersionInfo::buildCommit);
    const auto file = std::make_shared<RotatingFileLogSink>(RotatingFileLogSink::defaultFolder(QStringLiteral("Vell")),
                                                            std::nullopt, 5'000'000, 5);
    log.setSinks({console, file});
    log.always(QStringLiteral("app"), QStringLiteral("═══  ") + AppVersionInfo::current().logBanner());
    // What the guard said on the way (a link removed in the lock file's place), already on the
    // console, is this run's too.
    for (const LogEntry &entry : held->take())
        file->write(entry);
    // A login entry written by an earlier build, or by a copy that has moved since, would start
    // that one at the next login: it follows the program that runs now.
    const AutostartEntry loginEntry;
    if (const auto followed = loginEntry.followProgram()) {
        if (followed->failure)
            log.error(QStringLiteral("app"),
                      QStringLiteral("Open at Login: the login entry starts “%1”, not this program: %2")
                          .arg(followed->previous, followed->failure->localizedDescription()));
        else
            log.info(QStringLiteral("app"),
                     QStringLiteral("Open at Login: the login entry started “%1”; it now starts “%2”")
                         .arg(followed->previous, loginEntry.program()));
    }

    UploaderModel &model = UploaderModel::shared();
    // A settings file that could not be read leaves the program on its built-in settings (paused,
    // sending to the built-in address): said here at error, and shown by the upload light.
    if (const QString why = SettingsStore::shared().readError(); !why.isEmpty())
        log.error(QStringLiteral("app"),
                  why + QStringLiteral(" — the built-in settings are used until they are set again"));
    // The companion's folder-path question needs only the session bus, so it is answered with
    // or without a display; without a bus the responder says so once and stays off.
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    LegacyFolderQueryResponder responder(model.firstStation().prefs(), &center);
    responder.start();
    std::unique_ptr<AppShell> shell;
    if (qobject_cast<QApplication *>(app.get()))
        shell = std::make_unique<AppShell>(model, SettingsStore::shared());
    // Later launches hand over their files, or ask for the window.
    QObject::connect(&guard, &SingleInstanceGuard::received, &model,
                     [&model, &shell](const QByteArrayList &handed, bool show) {
                         if (shell) {
                             shell->receive(handed, show);
                             return;
                         }
                         if (!handed.isEmpty())
                             model.receivePaths(handed);
                     });
    // The tray and the window are built once the event loop runs, after the station's first pass
    // (posted when the station was made) has set its folder walk going on a worker: building and
    // showing the window costs the main thread a fifth of a second on a busy machine, which
    // would otherwise come before the walk and so before the first upload.
    if (shell)
        QMetaObject::invokeMethod(shell.get(), &AppShell::start, Qt::QueuedConnection);
    // This launch's own files, once the model exists.
    if (!files.isEmpty())
        model.receivePaths(files);

    const int rc = QCoreApplication::exec();
    // No hand-over is taken from here on: a launch now finds no socket and becomes the running
    // copy once this one has gone, or says it could not hand over; none is answered "took" and
    // then dropped by a queue already emptied.
    guard.stopHandOvers();
    // The request being added and those still waiting for their turn are not added: said, and
    // shown in a notification.
    const QStringList notAdded = model.dropWaitingOutside();
    if (shell)
        shell->tellNotAddedAtQuit(notAdded);
    shell.reset();
    // The model lives on past main, so its done indexes would never write a pending save.
    for (QN7UploadStation *station : model.stations())
        if (station->doneIndex())
            station->doneIndex()->flush();
    // A done-folder scan still running would run on into the process's exit, where its parallel
    // status reads wait through Qt's own thread pool, gone by then: it ends first (a scan takes
    // a few seconds on the largest folder).
    WorkerPools::pool(WorkerPools::Pool::doneScan)->waitForDone(10000);
    log.info(QStringLiteral("app"), QStringLiteral("VellHttpUploader stopped"));
    // Let the sinks write what is queued before the process ends.
    log.flush();
    // What Qt says while it tears down goes to the console alone.
    QtMessageLog::uninstall();
    log.setSinks({});
    return rc;
}
