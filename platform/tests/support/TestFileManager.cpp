/*
 * Claims the file manager's name on the session bus and keeps a record of the calls it receives.
 * The three exported slots pass their URIs to record(), which stores them as local paths and emits
 * called(); tests then read the list or block in waitForCalls().
 */
#include "TestFileManager.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTest>
#include <QUrl>

TestFileManager::TestFileManager(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so a caller that sees the name finds the
    // object behind it.
    m_registered = bus.isConnected() &&
                   bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                      QDBusConnection::ExportScriptableSlots) &&
                   bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

TestFileManager::~TestFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_registered) {
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
}

bool TestFileManager::waitForCalls(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // qWait() keeps events running, without which calls delivered to this thread would not arrive
    // during the wait.
    while (m_calls.size() < n && !deadline.hasExpired())
        QTest::qWait(10);
    return m_calls.size() >= n;
}

void TestFileManager::ShowItems(const QStringList &uris, const QString &)
{
    record(QStringLiteral("ShowItems"), uris);
}

void TestFileManager::ShowFolders(const QStringList &uris, const QString &)
{
    record(QStringLiteral("ShowFolders"), uris);
}

void TestFileManager::ShowItemProperties(const QStringList &uris, const QString &)
{
    record(QStringLiteral("ShowItemProperties"), uris);
}

void TestFileManager::record(const QString &method, const QStringList &uris)
{
    QStringList paths;
    for (const QString &u : uris)
        paths << QUrl(u).toLocalFile();
    m_calls.append({method, paths});
    Q_EMIT called();
}
