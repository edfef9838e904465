#include "AppUser.h"
#include "TestDBusCall.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The labels of an exported menu item and of all items below it, depth first.
void collectLabels(const QDBusArgument &item, QStringList &labels)
{
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        labels << properties.value(QStringLiteral("label")).toString();
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels);
    }
    item.endArray();
    item.endStructure();
}
} // namespace

// The built program in the tray of a desktop whose tray is a StatusNotifierItem host: its menu
// (read over D-Bus as the host reads it) and its tooltip count the files of forUpload as the
// window does, a failed file as failed, and say so when the folder cannot be read.
class TestTrayCounts : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    TestXServer m_x;

    // The item's menu, as the tray host shows it; empty when it does not answer.
    QStringList menuLabels(const TestStatusNotifierWatcher &tray, const TestStatusNotifierWatcher::Item &item)
    {
        const auto path = tray.property(item, QStringLiteral("Menu")).value<QDBusObjectPath>();
        if (path.path().isEmpty())
            return {};
        QDBusMessage call = QDBusMessage::createMethodCall(
            item.service, path.path(), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = TestDBusCall::call(QDBusConnection::sessionBus(), call, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {};
        QStringList labels;
        collectLabels(reply.arguments().at(1).value<QDBusArgument>(), labels);
        return labels;
    }

    QString toolTipText(const TestStatusNotifierWatcher &tray, const TestStatusNotifierWatcher::Item &item)
    {
        const TestStatusNotifierWatcher::ToolTip tip = tray.toolTip(item);
        return tip.description.isEmpty() ? tip.title : tip.title + u'\n' + tip.description;
    }

    // The program's tray item comes, and its menu carries `line`, which also ends its tooltip.
    void showsInTray(TestStatusNotifierWatcher &tray, const QString &line)
    {
        QVERIFY2(tray.waitForItems(1, 60000), "the tray icon registers with the host");
        const TestStatusNotifierWatcher::Item item = tray.items().constFirst();
        QTRY_VERIFY2_WITH_TIMEOUT(menuLabels(tray, item).contains(line), qPrintable(menuLabels(tray, item).join(" | ")),
                                  30000);
        QTRY_VERIFY2_WITH_TIMEOUT(toolTipText(tray, item).endsWith(" · " + line), qPrintable(toolTipText(tray, item)),
                                  10000);
    }

    // `wrapper` runs the program (setpriv and its arguments), empty for none.
    void start(QProcess &app, const QStringList &wrapper = {})
    {
        app.setProcessEnvironment(m_user.env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        if (wrapper.isEmpty())
            app.start(QStringLiteral(VELL_APP_BINARY));
        else
            app.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(VELL_APP_BINARY)});
        QVERIFY(app.waitForStarted());
    }

    // How to run a program that a folder of mode 000 keeps out: as it is, unless this test may
    // read everything (root), then through setpriv without the two capabilities that bypass
    // modes. Null when there is no way here.
    static std::optional<QStringList> withoutModeBypass()
    {
        if (::geteuid() != 0)
            return QStringList();
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            return std::nullopt;
        return QStringList{setpriv, QStringLiteral("--inh-caps=-all"),
                           QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--")};
    }

    void stop(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // Every upload fails; its retry comes long after the test has read the tray.
        m_server.setAnswerFunction([](const TestHttpServer::Request &r) {
            return r.method == "GET" ? TestHttpServer::Answer::xml(200, "<r><event>Fair</event></r>")
                                     : TestHttpServer::Answer::plain(500);
        });
        QVERIFY(m_user.setUp(m_server, {}));
        if (!m_x.start())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        m_user.onTestDisplay(m_x.display());
    }

    void failedFileCountsAsFailed()
    {
        TestStatusNotifierWatcher tray;
        QVERIFY(tray.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")}}));
        QDir(m_user.uploadFolder()).removeRecursively();
        TestFiles::write(m_user.uploadFolder() + QStringLiteral("/a_001.jpg"), QByteArray("\xff\xd8\xff\xe0 photo"));
        QProcess app;
        start(app);
        showsInTray(tray, QStringLiteral("0 waiting · 1 failed in forUpload"));
        if (QTest::currentTestFailed())
            return;
        stop(app);
    }

    void unreadableFolderHasNoCounts()
    {
        TestStatusNotifierWatcher tray;
        QVERIFY(tray.isRegistered());
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("uiShowWindowAtLaunch"), false},
                                                {QStringLiteral("uiLaunchAnnounce"), QStringLiteral("none")},
                                                {QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        // A file where the folder should be: unreadable for root too.
        QDir(m_user.uploadFolder()).removeRecursively();
        TestFiles::write(m_user.uploadFolder(), "not a folder");
        QProcess app;
        start(app);
        showsInTray(tray, QStringLiteral("Can't read forUpload"));
        if (QTest::currentTestFailed())
            return;
        const TestStatusNotifierWatcher::Item item = tray.items().constFirst();
        for (const QString &label : menuLabels(tray, item))
            QVERIFY2(!label.contains(QStringLiteral(" waiting")), qPrintable(label));
        stop(app);
        QVERIFY(QFile::remove(m_user.uploadFolder()));
    }

    // Paused with a photo waiting, the folder made unreadable: the tray and the upload light say
    // so at once, from the watch of the folder; nothing waits for Start or Rescan.
    void unreadableWhilePausedIsSeen()
    {
        const std::optional<QStringList> wrapper = withoutModeBypass();
        if (!wrapper)
            VELL_CANNOT_RUN("running as root without setpriv: the program would read a folder of mode 000");
        const QString up = m_user.uploadFolder();
        QDir(up).removeRecursively();
        QVERIFY(QDir().mkpath(up));
        // The program is kept out for sure, or the test proves nothing.
        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0) == 0);
        const int probe = QProcess::execute(wrapper->isEmpty() ? QStringLiteral("ls") : wrapper->first(),
                                            wrapper->mid(1) + QStringList{QStringLiteral("ls"), up});
        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0755) == 0);
        if (probe == 0)
            VELL_CANNOT_RUN("this process's children read a folder of mode 000 here");

        TestStatusNotifierWatcher tray;
        QVERIFY(tray.isRegistered());
        // The window shows, so that its upload light writes what it shows into the log.
        QVERIFY(m_user.writeSettings(m_server, {{QStringLiteral("uiShowWindowAtLaunch"), true},
                                                {QStringLiteral("prefUploadSet_qn7_IsRunning"), false}}));
        TestFiles::write(up + QStringLiteral("/a_001.jpg"), QByteArray("\xff\xd8\xff\xe0 photo"));
        QFile::remove(m_user.logFile());
        QProcess app;
        start(app, *wrapper);
        showsInTray(tray, QStringLiteral("1 waiting in forUpload"));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0) == 0);
        // Nothing else happens: no entry comes or goes, the queue stays paused and has no timer.
        const TestStatusNotifierWatcher::Item item = tray.items().constFirst();
        QTRY_VERIFY2_WITH_TIMEOUT(menuLabels(tray, item).contains(QStringLiteral("Can't read forUpload")),
                                  qPrintable(menuLabels(tray, item).join(" | ")), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(toolTipText(tray, item).endsWith(QStringLiteral(" · Can't read forUpload")),
                                  qPrintable(toolTipText(tray, item)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            TestFiles::read(m_user.logFile()).contains("upload light: can't read the upload folder"), 5000);
        const qsizetype unreadableAt = TestFiles::read(m_user.logFile()).size();

        // Readable again: seen the same way, and the photo is counted again.
        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0755) == 0);
        QTRY_VERIFY2_WITH_TIMEOUT(menuLabels(tray, item).contains(QStringLiteral("1 waiting in forUpload")),
                                  qPrintable(menuLabels(tray, item).join(" | ")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            TestFiles::read(m_user.logFile()).contains("upload light: upload folder readable again"), 5000);
        // The light's line says what the light shows then: the photo, not the nothing the
        // unreadable folder gave.
        const QByteArray after = TestFiles::read(m_user.logFile()).mid(unreadableAt);
        QVERIFY2(after.contains("Cloud upload light attention — 1 waiting, 0 uploading, 0 failed, paused"),
                 after.constData());
        QVERIFY2(!after.contains(" 0 waiting"), after.constData());
        stop(app);
    }
};

QTEST_GUILESS_MAIN(TestTrayCounts)
#include "tst_TrayCounts.moc"
