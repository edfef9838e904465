#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Visible regular files of a folder, by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The file names of the parts a request carried, in order (the request's data part excluded).
QStringList sentNames(const TestHttpServer::Request &r)
{
    static const QRegularExpression part(QStringLiteral("name=\"(\\w+)\"; filename=\"([^\"]*)\""));
    QStringList names;
    auto it = part.globalMatch(QString::fromUtf8(r.body));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) != QLatin1String("datafile"))
            names << m.captured(2);
    }
    return names;
}

QByteArray photoBytes(const QString &name)
{
    return QByteArray("\xff\xd8\xff\xe0 photo ") + name.toUtf8();
}

bool stop(QProcess &app)
{
    ::kill(pid_t(app.processId()), SIGTERM);
    return app.waitForFinished(20000) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}

} // namespace

// The built program with real files: a movie pair goes as one request, and a program killed
// in the middle of its work loses nothing when it is started again.
class TestRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A movie and its thumbnail, written with photos, go as one request with both parts, and
    // both files land in the done folder.
    void moviePairIsOneRequest()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, {}));

        const QStringList photos{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
        for (const QString &name : photos)
            TestFiles::write(user.uploadFolder() + u'/' + name, photoBytes(name));
        // Sized by the literal: it holds NUL bytes.
        static constexpr char movie[] = "\0\0\0\x18"
                                        "ftypmp42\0\0\0\0mp42isom fake movie";
        TestFiles::write(user.uploadFolder() + QStringLiteral("/clip.mp4"), QByteArray(movie, sizeof movie - 1));
        TestFiles::write(user.uploadFolder() + QStringLiteral("/clip.mp4.jpg"), photoBytes(QStringLiteral("thumb")));

        QProcess app;
        user.start(app);
        QVERIFY(app.waitForStarted());
        const QStringList all = photos + QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip.mp4.jpg")};
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(user.doneFolder()).size() == all.size(), 40000);
        QStringList expected = all;
        expected.sort();
        QCOMPARE(filesIn(user.doneFolder()), expected);
        QVERIFY(filesIn(user.uploadFolder()).isEmpty());

        int movieRequests = 0;
        for (const TestHttpServer::Request &r : server.requests()) {
            const QStringList names = sentNames(r);
            if (!names.contains(QStringLiteral("clip.mp4")) && !names.contains(QStringLiteral("clip.mp4.jpg")))
                continue;
            ++movieRequests;
            QVERIFY2(r.method == "POST", r.requestLine.constData());
            QVERIFY2(r.target.endsWith("upload/video"), r.requestLine.constData());
            QVERIFY2(r.body.contains("name=\"videofile\"; filename=\"clip.mp4\""), r.body.left(2000).constData());
            QVERIFY2(r.body.contains("name=\"imgfile\"; filename=\"clip.mp4.jpg\""), r.body.left(2000).constData());
        }
        QCOMPARE(movieRequests, 1);
        QVERIFY(stop(app));
    }

    // Killed with SIGKILL in the middle of 200 uploads and started again on the same home,
    // the program finishes the work: every photo lands in the done folder exactly once.
    void killedMidwayLosesNothing()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setRecordBodies(true);
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>").after(30));
        AppUser user;
        QVERIFY(user.setUp(server, {{QStringLiteral("prefUploadSet_qn7_MaxConcurrentPhotos"), 8}}));

        constexpr int count = 200;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            TestFiles::write(user.uploadFolder() + u'/' + names.last(), photoBytes(names.last()));
        }

        QProcess first;
        user.start(first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 60, 40000);
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const int beforeKill = server.requestCount();
        QVERIFY2(filesIn(user.doneFolder()).size() < count, "the kill landed after the work was done");

        QProcess second;
        user.start(second);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(user.doneFolder()).size() >= count && filesIn(user.uploadFolder()).isEmpty(),
                                 60000);
        // Let anything stray show up before counting.
        QTest::qWait(500);
        QVERIFY(stop(second));

        QCOMPARE(filesIn(user.uploadFolder()), QStringList());
        QCOMPARE(filesIn(user.doneFolder()), names);

        QHash<QString, int> received;
        for (const TestHttpServer::Request &r : server.requests())
            for (const QString &n : sentNames(r))
                ++received[n];
        int resent = 0;
        for (const QString &n : names) {
            QVERIFY2(received.value(n) >= 1, qPrintable(n));
            resent += received.value(n) > 1;
        }
        QCOMPARE(received.size(), count);
        qInfo("killed after %d requests; %d name(s) sent more than once", beforeKill, resent);
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_Recovery.moc"
