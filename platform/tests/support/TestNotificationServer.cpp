/*
 * Plays the desktop notification service on the session bus, storing what each Notify call carried
 * instead of showing it. The capabilities it reports are those given to the constructor, so a test
 * can choose which kind of server its client meets. Replacements are appended like new
 * notifications, which keeps the full sequence of calls visible.
 */
#include "TestNotificationServer.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTest>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

TestNotificationServer::TestNotificationServer(const QStringList &capabilities, QObject *parent)
    : QObject(parent)
    , m_capabilities(capabilities)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Each step runs only if the one before succeeded, and the destructor undoes the registration
    // only when all of them did.
    m_registered = bus.isConnected() && bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
                   bus.registerService(service);
}

TestNotificationServer::~TestNotificationServer()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(service);
    bus.unregisterObject(path);
}

bool TestNotificationServer::waitForNotifications(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts every Notify call since construction, replacements included, and processes events
    // between checks so that calls can come in.
    while (m_notifications.size() < n && !deadline.hasExpired())
        QTest::qWait(10);
    return m_notifications.size() >= n;
}

uint TestNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    // Appended before the id is taken from the size, so ids start at 1 and 0 stays free to mean
    // "replaces nothing". Two new notifications get 1 and 2; a third call replacing 1 returns 1,
    // and the next new one gets 4.
    m_notifications.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // A replacement keeps the id it replaced, as servers do.
    return replacesId != 0 ? replacesId : uint(m_notifications.size());
}

QStringList TestNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

void TestNotificationServer::CloseNotification(uint) {}

// Qt sends the return value as the first output argument and the non-const references after it, in
// order.
QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("vell-test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("vell-test-notifications");
}
