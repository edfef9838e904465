#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestNotificationServer.h"
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXServer.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

// The built program started into the tray of a desktop whose tray is a StatusNotifierItem host
// (KDE, GNOME's AppIndicator extension, xfce4-panel): its launch announcement is a desktop
// notification, sent to the test's stand-in notification server on the private session bus.
class TestLaunchNotification : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_user.setUp(m_server, {}));
        if (!m_x.start())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        m_user.onTestDisplay(m_x.display());
    }

    // Files wait in forUpload at launch (uploading paused, so they stay): the notification
    // counts them, which it can only after the first listing, and carries today's done count,
    // in place of the one it first showed when the done folder's scan came later.
    void countsWhatWaitsAtLaunch()
    {
        TestNotificationServer notifications;
        QVERIFY(notifications.isRegistered());
        TestStatusNotifierWatcher tray;
        QVERIFY(tray.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("bubble")}}));
        for (const char *name : {"/a_001.jpg", "/a_002.jpg"})
            TestFiles::write(m_user.uploadFolder() + QLatin1String(name), QByteArray("\xff\xd8\xff\xe0 photo"));

        QProcess app;
        app.setProcessEnvironment(m_user.env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(QStringLiteral(VELL_APP_BINARY));
        QVERIFY(app.waitForStarted());

        QVERIFY2(notifications.waitForNotifications(1, 60000), "the launch is announced");
        const TestNotificationServer::Notification first = notifications.notifications().first();
        QCOMPARE(first.summary, QStringLiteral("VellHttpUploader is running"));
        QCOMPARE(first.replacesId, 0u);
        QVERIFY2(first.body.startsWith(QStringLiteral("Paused — ")), qPrintable(first.body));
        QVERIFY2(first.body.section(u'\n', 1).startsWith(QStringLiteral("2 waiting in forUpload")),
                 qPrintable(first.body));
        // The done count, in the first one or in its replacement while it shows.
        const auto withDone = [&notifications] {
            const TestNotificationServer::Notification last = notifications.notifications().last();
            return last.body.section(u'\n', 1) == QStringLiteral("2 waiting in forUpload · 0 done today");
        };
        QTRY_VERIFY_WITH_TIMEOUT(withDone(), 4000);
        for (const TestNotificationServer::Notification &later : notifications.notifications().mid(1))
            QCOMPARE(later.replacesId, 1u);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLaunchNotification)
#include "tst_LaunchNotification.moc"
