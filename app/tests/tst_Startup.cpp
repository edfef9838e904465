#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

using TestFiles::read;
using TestFiles::write;

} // namespace

// The built program, run as a user would, with a private home and a local service.
class TestStartup : public QObject {
    Q_OBJECT

    AppUser m_user;
    TestHttpServer m_server;
    QProcessEnvironment m_env;

    QString home() const { return m_user.home(); }
    QString logFile() const { return m_user.logFile(); }
    QString uploadFolder() const { return m_user.uploadFolder(); }
    QString doneFolder() const { return m_user.doneFolder(); }
    QString doneIndex() const
    {
        return m_user.root.filePath(QStringLiteral("data/VellHttpUploader/DoneIndex-qn7.json"));
    }
    QByteArray log() const { return read(logFile()); }

    void start(QProcess &app, const QStringList &arguments = {})
    {
        app.setProcessEnvironment(m_env);
        app.start(QStringLiteral(VELL_APP_BINARY), arguments);
        QVERIFY(app.waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QVERIFY(m_user.setUp(m_server, {}));
        m_env = m_user.env;
    }

    // A photo in the default upload folder is sent and lands in the done folder; a second copy
    // leaves at once without sending; a third hands its file to the running copy; SIGTERM ends
    // the program cleanly with the done index written.
    void uploadsHandsOverAndQuits()
    {
        write(uploadFolder() + QStringLiteral("/first.jpg"), QByteArray("\xff\xd8\xff\xe0 first photo"));
        QProcess app;
        start(app);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(doneFolder() + QStringLiteral("/first.jpg")), 30000);
        QVERIFY(!QFile::exists(uploadFolder() + QStringLiteral("/first.jpg")));
        const auto uploads = [this] {
            int n = 0;
            for (const TestHttpServer::Request &r : m_server.requests())
                n += r.body.contains("first photo") || r.body.contains("outside photo");
            return n;
        };
        QCOMPARE(uploads(), 1);

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!second.readAllStandardOutput().isEmpty(), "the second copy says why it leaves");
        QCOMPARE(uploads(), 1);

        const QString outside = m_user.root.filePath(QStringLiteral("outside.jpg"));
        write(outside, QByteArray("\xff\xd8\xff\xe0 outside photo"));
        QProcess third;
        start(third, {outside});
        QVERIFY(third.waitForFinished(20000));
        QCOMPARE(third.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("[I] [upload] Received 1 item(s) from outside the window"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(doneFolder() + QStringLiteral("/outside.jpg")), 30000);
        QCOMPARE(uploads(), 2);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        const QList<QByteArray> lines = log().split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[I\\] \\[app\\] "
                                              "═══  VellHttpUploader \\S+ "))
                .match(QString::fromUtf8(lines[0]))
                .hasMatch(),
            lines[0].constData());
        QVERIFY2(lines[1].contains(" [upload] [qn7] "), lines[1].constData());
        // Only the running copy writes the log file.
        QCOMPARE(log().count("═══  "), 1);
        // The second copy brought no files: it hands over nothing to import.
        QCOMPARE(log().count("item(s) from outside the window"), 1);
        QVERIFY(app.readAllStandardOutput().contains("═══  VellHttpUploader"));

        const QJsonObject index = QJsonDocument::fromJson(read(doneIndex())).object();
        QVERIFY2(index.contains(QStringLiteral("first.jpg")) && index.contains(QStringLiteral("outside.jpg")),
                 read(doneIndex()).constData());
    }

    // A file named on the command line that is not there is said on standard error and in the
    // log: by the copy that runs, and by a later copy whose files go to it. Started without a
    // screen the window is shown but not raised, so Qt has nothing to warn about.
    void missingFilesAreSaid()
    {
        const qsizetype from = log().size();
        const QString gone = m_user.root.filePath(QStringLiteral("nowhere/gone.jpg"));
        QProcess app;
        start(app, {gone});
        QByteArray err;
        const auto said = [&](QProcess &p, const QString &file) {
            err += p.readAllStandardError();
            return err.contains(
                (QStringLiteral("VellHttpUploader: ") + file + QStringLiteral(": no such file, not added")).toUtf8());
        };
        QTRY_VERIFY_WITH_TIMEOUT(said(app, gone), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains((QStringLiteral("[E] [upload] Not added, no such file: ") + gone).toUtf8()),
            20000);

        const QString late = m_user.root.filePath(QStringLiteral("nowhere/late.jpg"));
        QProcess second;
        start(second, {late});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        err.clear();
        QVERIFY(said(second, late));
        QTRY_VERIFY_WITH_TIMEOUT(
            log().mid(from).contains((QStringLiteral("[E] [upload] Not added, no such file: ") + late).toUtf8()),
            20000);

        QTRY_VERIFY_WITH_TIMEOUT(log().mid(from).contains("[I] [app] window shown at launch: no system tray"), 20000);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(!log().mid(from).contains("raise()"), log().mid(from).constData());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_Startup.moc"
