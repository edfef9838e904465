#include "QtMessageLog.h"

#include "Log.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex installLock;
std::atomic<bool> installed{false};
QtMessageHandler previous = nullptr;

// Set while this thread hands a message to the facade.
thread_local bool inside = false;

struct Inside {
    Inside() { inside = true; }
    ~Inside() { inside = false; }
};

} // namespace

void QtMessageLog::install()
{
    std::lock_guard lock(installLock);
    if (installed.load())
        return;
    previous = qInstallMessageHandler(&QtMessageLog::handle);
    installed.store(true);
}

void QtMessageLog::uninstall()
{
    std::lock_guard lock(installLock);
    if (!installed.load())
        return;
    qInstallMessageHandler(previous);
    previous = nullptr;
    installed.store(false);
}

bool QtMessageLog::isInstalled()
{
    return installed.load();
}

void QtMessageLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (inside) {
        // A sink made Qt speak: logging that again could go round for ever.
        if (previous) {
            previous(type, context, message);
        } else {
            const QByteArray line = message.toLocal8Bit() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
        return;
    }
    const Inside guard;
    const QString cat = QLatin1StringView(category);
    // Qt's category (other than its unnamed default) tells where a message comes from.
    QString text = message;
    if (context.category && qstrcmp(context.category, "default") != 0)
        text = QString::fromUtf8(context.category) + QStringLiteral(": ") + text;
    Log &log = Log::shared();
    switch (type) {
    case QtDebugMsg:
        log.debug(cat, text);
        break;
    case QtInfoMsg:
        log.info(cat, text);
        break;
    case QtWarningMsg:
        log.info(cat, QStringLiteral("warning: ") + text);
        break;
    case QtCriticalMsg:
        log.error(cat, text);
        break;
    case QtFatalMsg:
        log.error(cat, text);
        // Qt aborts when the handler returns: what was said must reach the file first.
        log.flush();
        break;
    }
}
