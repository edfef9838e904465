#include "ConsoleLogSink.h"
#include "Log.h"
#include "PlatformPaths.h"
#include "RotatingFileLogSink.h"
#include "UnixSignalQuit.h"

#include <QApplication>

namespace {

void setUpLogging()
{
    Log &log = Log::shared();
    log.setMinimumLevel(LogLevel::Info);
    auto file = std::make_shared<RotatingFileLogSink>(RotatingFileLogSink::defaultFolder(QStringLiteral("Vell")),
                                                      std::nullopt, 5'000'000, 5);
    log.setSinks({std::make_shared<ConsoleLogSink>(), file});
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(PlatformPaths::applicationName));
    QApplication::setApplicationVersion(QStringLiteral(VELL_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("vell.org"));
    QApplication::setQuitOnLastWindowClosed(false);

    setUpLogging();
    Log::shared().always(QStringLiteral("app"),
                         QStringLiteral("VellHttpUploader %1 starting (Qt %2, pid %3)")
                             .arg(QApplication::applicationVersion(), QString::fromLatin1(qVersion()))
                             .arg(QApplication::applicationPid()));

    UnixSignalQuit quitOnSignal;
    QObject::connect(&quitOnSignal, &UnixSignalQuit::signalled, [](int number) {
        Log::shared().info(QStringLiteral("app"), QStringLiteral("signal %1 received, quitting").arg(number));
    });

    const int rc = QApplication::exec();
    Log::shared().info(QStringLiteral("app"), QStringLiteral("VellHttpUploader stopped"));
    // Let the sinks write what is queued before the process ends.
    Log::shared().flush();
    Log::shared().setSinks({});
    return rc;
}
