#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXServer.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {
constexpr int slowMs = 60000;
const QString appName = QStringLiteral("VellHttpUploader");
} // namespace

// The built program started before the desktop's tray, as an autostart entry at login can: the
// window shows, with its taskbar entry, until a tray (a StatusNotifierItem host on the session
// bus) comes; then the program's item registers with it. A tray that goes and comes back is
// followed the same way.
class TestLateTray : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;

    QByteArray log() const { return TestFiles::read(m_user.logFile()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_user.setUp(m_server, {}));
        if (!m_x.start())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        m_user.onTestDisplay(m_x.display());
    }

    void trayThatComesLaterIsUsed()
    {
        // Chosen on a desktop with a tray: no taskbar entry, no window at launch.
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("prefUploadSet_qn7_IsRunning"), false},
                                                {QStringLiteral("uiShowDockIcon"), false},
                                                {QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        const qsizetype from = log().size();
        QProcess app;
        app.setProcessEnvironment(m_user.env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(QStringLiteral(VELL_APP_BINARY));
        QVERIFY(app.waitForStarted(slowMs));
        // Without a tray the window is the only way in, and keeps its taskbar entry.
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] window shown at launch: no system tray"), slowMs);
        QVERIFY(!log().mid(from).contains("Taskbar icon hidden"));

        auto tray = std::make_unique<TestStatusNotifierWatcher>();
        QVERIFY(tray->isRegistered());
        QVERIFY2(tray->waitForItems(1, slowMs), "the program's item registers with the tray that came");
        const TestStatusNotifierWatcher::Item item = tray->items().constFirst();
        QCOMPARE(item.path, QStringLiteral("/StatusNotifierItem"));
        QVERIFY(tray->toolTip(item).title.startsWith(appName));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] system tray appeared: tray icon added"), slowMs);
        // The tray can bring the window back now: the stored wish holds.
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] Taskbar icon hidden"), slowMs);

        // The panel quits: the window gets its taskbar entry back.
        tray.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains("[I] [app] system tray gone: the window keeps its taskbar entry"), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] Taskbar icon shown"), slowMs);

        // A new panel: the item registers again.
        TestStatusNotifierWatcher again;
        QVERIFY(again.isRegistered());
        QVERIFY2(again.waitForItems(1, slowMs), "the item registers with the new tray");
        QVERIFY(again.toolTip(again.items().constFirst()).title.startsWith(appName));
        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] system tray back: tray icon shown again"), slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(log().mid(from).count("[I] [app] Taskbar icon hidden"), 2, slowMs);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLateTray)
#include "tst_LateTray.moc"
