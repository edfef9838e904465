// The built program as others meet it: the command line, the companion's folder-path question
// on the session bus without a display, Qt's own messages in the log file, and a first start
// with no server set. A private home, a local service on 127.0.0.1, the test's session bus.

#include "AppUser.h"
#include "DistributedNotificationCenter.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

using TestFiles::read;
using TestFiles::write;

constexpr int slowMs = 60000;
const QByteArray noServer = "No server set — enter the server address in Settings";

} // namespace

class TestFromOutside : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;

    QByteArray log() const { return read(m_user.logFile()); }

    // Offscreen as a window session, or without any display (the headless program).
    QProcessEnvironment environment(bool display) const
    {
        QProcessEnvironment env = m_user.env;
        if (!display)
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    void start(QProcess &app, const QProcessEnvironment &env, const QStringList &arguments = {})
    {
        m_user.launch(app, env, QStringLiteral(VELL_APP_BINARY), arguments);
        QVERIFY(app.waitForStarted(slowMs));
    }

    // A launch that must end by itself: (exit code, standard output, standard error).
    std::tuple<int, QByteArray, QByteArray> once(const QStringList &arguments)
    {
        QProcess app;
        start(app, environment(false), arguments);
        if (!app.waitForFinished(slowMs)) {
            app.kill();
            app.waitForFinished();
            return {-1, {}, {}};
        }
        if (app.exitStatus() != QProcess::NormalExit)
            return {-2, {}, {}};
        return {app.exitCode(), app.readAllStandardOutput(), app.readAllStandardError()};
    }

    void stop(QProcess &app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(slowMs));
        QCOMPARE(app.exitCode(), 0);
    }

    bool started() const { return log().contains("═══  VellHttpUploader"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QVERIFY(m_user.setUp(m_server, {}));
    }

    void cleanup() { QFile::remove(m_user.logFile()); }

    // --help and --version answer before the instance lock and before anything else: no log
    // file, no upload folder; an unknown option is refused with status 2.
    void helpVersionAndUnknownOption()
    {
        const auto [helpCode, help, helpErr] = once({QStringLiteral("--help")});
        QCOMPARE(helpCode, 0);
        QVERIFY2(help.contains("Usage: ") && help.contains("--version") && help.contains("files"), help.constData());

        const auto [versionCode, version, versionErr] = once({QStringLiteral("--version")});
        QCOMPARE(versionCode, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^VellHttpUploader \\S+\\n$"))
                     .match(QString::fromUtf8(version))
                     .hasMatch(),
                 version.constData());

        const auto [badCode, badOut, bad] = once({QStringLiteral("--bogus"), QStringLiteral("a.jpg")});
        QCOMPARE(badCode, 2);
        QVERIFY(badOut.isEmpty());
        QVERIFY2(bad.contains("Unknown option 'bogus'") && bad.contains("--help"), bad.constData());

        QVERIFY(!QFile::exists(m_user.logFile()));
        QVERIFY(!QFileInfo::exists(m_user.uploadFolder()));
    }

    // --help, the manual page and what the program accepts agree: the options --help lists are
    // those the manual page names, and --help-all, which neither offers, is refused.
    void helpAndManualPageAgree()
    {
        const auto [helpCode, help, helpErr] = once({QStringLiteral("--help")});
        QCOMPARE(helpCode, 0);
        QStringList listed;
        const QRegularExpression option(QStringLiteral("^  (-\\S+)(?:, (--\\S+))?  "),
                                        QRegularExpression::MultilineOption);
        for (auto it = option.globalMatch(QString::fromUtf8(help)); it.hasNext();) {
            const auto match = it.next();
            listed << match.captured(1);
            if (match.hasCaptured(2))
                listed << match.captured(2);
        }
        QVERIFY2(listed.contains(QStringLiteral("--help")) && listed.contains(QStringLiteral("--version")),
                 help.constData());
        QStringList named;
        const QString page = QString::fromUtf8(read(QStringLiteral(VELL_MAN_PAGE)));
        const qsizetype from = page.indexOf(QStringLiteral("\n.SH OPTIONS\n"));
        QVERIFY(from >= 0);
        const QString options = page.sliced(from).section(QStringLiteral("\n.SH "), 1, 1);
        const QRegularExpression manOption(QStringLiteral("\\\\-(?:\\\\-)?[a-z][a-z-]*"));
        for (auto it = manOption.globalMatch(options); it.hasNext();) {
            const QString name = it.next().captured(0).remove(QLatin1Char('\\'));
            if (!named.contains(name))
                named << name;
        }
        listed.sort();
        named.sort();
        QCOMPARE(named, listed);
        QVERIFY(!help.contains("--help-all"));

        const auto [allCode, allOut, allErr] = once({QStringLiteral("--help-all")});
        QCOMPARE(allCode, 2);
        QVERIFY(allOut.isEmpty());
        QVERIFY2(allErr.contains("Unknown option 'help-all'"), allErr.constData());
    }

    // While a copy runs: an option is never a file, and a relative file reaches the running copy
    // made absolute. Qt's own warnings of the window session reach the log file under "qt".
    void besideARunningCopy()
    {
        QProcess app;
        start(app, environment(true));
        QTRY_VERIFY_WITH_TIMEOUT(started(), slowMs);

        const auto [versionCode, version, versionErr] = once({QStringLiteral("--version"), QStringLiteral("x.jpg")});
        QCOMPARE(versionCode, 0);
        QVERIFY(version.startsWith("VellHttpUploader "));
        const auto [badCode, badOut, bad] = once({QStringLiteral("--frobnicate"), QStringLiteral("x.jpg")});
        QCOMPARE(badCode, 2);

        write(m_user.root.filePath(QStringLiteral("handed.jpg")), QByteArray("\xff\xd8\xff\xe0 handed photo"));
        const auto [fileCode, fileOut, fileErr] = once({QStringLiteral("handed.jpg")});
        QCOMPARE(fileCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_user.doneFolder() + QStringLiteral("/handed.jpg")), slowMs);
        QCOMPARE(log().count("item(s) from outside the window"), 1);
        QVERIFY2(log().contains("[I] [upload] Received 1 item(s) from outside the window"), log().constData());

        // The window session on the offscreen platform makes Qt warn (it cannot raise a window).
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains("] [qt] warning: "), log().constData(), slowMs);
        stop(app);
    }

    // Without a display the companion's question is still answered over the session bus.
    void responderAnswersWithoutADisplay()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        DistributedNotificationCenter center(QDBusConnection::sessionBus());
        QVERIFY(center.observe(QStringLiteral("vellHttpUploaderNotification")));
        QSignalSpy replies(&center, &DistributedNotificationCenter::received);

        QProcess app;
        start(app, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(started(), slowMs);
        QVERIFY(!log().contains("Folder-path responder off"));
        const QVariantMap request{{QStringLiteral("action"), QStringLiteral("getToBeUploadedFolderPath")},
                                  {QStringLiteral("intendedApp"), QStringLiteral("VellHttpUploader.app")},
                                  {QStringLiteral("senderApp"), QStringLiteral("Companion.app")}};
        // The program may still be starting its listener: ask until it answers.
        QVariantMap reply;
        QDeadlineTimer deadline(slowMs);
        while (reply.isEmpty() && !deadline.hasExpired()) {
            QVERIFY(center.post(QStringLiteral("vellEmailerNotification"), request));
            if (replies.wait(1000))
                reply = replies.takeFirst().at(1).toMap();
        }
        QCOMPARE(reply.value(QStringLiteral("value")).toString(), m_user.uploadFolder());
        QCOMPARE(reply.value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
        QCOMPARE(reply.value(QStringLiteral("intendedApp")).toString(), QStringLiteral("Companion.app"));
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Answered getToBeUploadedFolderPath from Companion.app"), slowMs);
        stop(app);
    }

    // The built-in placeholder address: nothing is looked up or sent, the log says why once,
    // and the photo waits.
    void placeholderServerIsNoServer()
    {
        QVERIFY(m_user.writeSettings(
            m_server, {{QStringLiteral("prefUploadSet_qn7_BaseURL"), QStringLiteral("https://upload.qn7.invalid")}}));
        write(m_user.uploadFolder() + QStringLiteral("/waiting.jpg"), QByteArray("\xff\xd8\xff\xe0 waiting"));
        const qsizetype before = m_server.requests().size();
        QProcess app;
        start(app, environment(false));
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(noServer), slowMs);
        // Longer than a listing, the stable time and the account check's settling together.
        QTest::qWait(6000);
        QVERIFY(QFile::exists(m_user.uploadFolder() + QStringLiteral("/waiting.jpg")));
        QCOMPARE(log().count(noServer), 1);
        QVERIFY2(!log().contains("can't reach server") && !log().contains("could not be found"), log().constData());
        QCOMPARE(m_server.requests().size(), before);
        stop(app);
        QVERIFY(m_user.writeSettings(m_server, {}));
    }
};

QTEST_GUILESS_MAIN(TestFromOutside)
#include "tst_FromOutside.moc"
