/*
 * Runs the built uploader as a separate process against an HTTP server owned by the test, once per
 * data row. Each run picks the program to start, fills the upload folder with a movie and a photo,
 * and waits until both and the generated JPEG are in the done folder. It then stops the program
 * and compares the recorded requests with the bytes it wrote. The folders and the environment must
 * be ready before the process starts.
 */
#include "AppUser.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The built program makes the missing thumbnail of a movie with its helper and sends the pair, in
// every place it runs from: its build folder (as scripts/run.sh starts it) and an installed prefix
// (as `cmake --install` lays it out), each with nothing telling it where the helper is.
class TestMovieThumbnail : public QObject {
    Q_OBJECT

    // Every probe of the network monitor at a port of 127.0.0.1 where nothing listens.
    static QJsonObject localNetwork()
    {
        QTcpServer probe;
        // Listening without a port lets the system pick a free one, say 40123, and closing
        // releases it, so all three port settings become 40123. The number must be read before
        // close(), since a closed server reports port 0.
        const quint16 closedPort = probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 9;
        probe.close();
        const QString local = QStringLiteral("127.0.0.1");
        return {{QStringLiteral("network.captiveHost"), local},      {QStringLiteral("network.httpsHost"), local},
                {QStringLiteral("network.directIP"), local},         {QStringLiteral("network.dnsHost"), local},
                {QStringLiteral("network.captivePort"), closedPort}, {QStringLiteral("network.httpsPort"), closedPort},
                {QStringLiteral("network.directPort"), closedPort}};
    }

private Q_SLOTS:
    void movieWithoutThumbnailIsSentAsPair_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("build folder") << false;
        QTest::newRow("installed prefix") << true;
    }
    void movieWithoutThumbnailIsSentAsPair()
    {
        QFETCH(bool, installed);
        QString program = QStringLiteral(VELL_APP_BINARY);
        // Declared outside the branch because its destructor deletes the directory: the installed
        // program has to stay on disk until the end of the test.
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        if (installed) {
            QProcess install;
            install.setProcessChannelMode(QProcess::MergedChannels);
            install.start(QStringLiteral(VELL_CMAKE_COMMAND),
                          {QStringLiteral("--install"), QStringLiteral(VELL_BUILD_DIR), QStringLiteral("--prefix"),
                           prefix.path()});
            QVERIFY(install.waitForFinished(120000));
            // The exit code means something only after a normal exit, so both are checked; the
            // merged output of the install becomes the failure message.
            QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                     install.readAll().constData());
            program = prefix.filePath(QStringLiteral("bin/VellHttpUploader"));
            QVERIFY(QFileInfo(program).isExecutable());
            // The installed helper is not beside the program: it is found where the install put it.
            QVERIFY(!QFileInfo::exists(prefix.filePath(QStringLiteral("bin/vell-thumbnail"))));
        } else {
            QVERIFY2(QFileInfo(QFileInfo(program).absolutePath() + QStringLiteral("/vell-thumbnail")).isExecutable(),
                     "the build puts the helper beside the program");
        }

        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        AppUser user;
        QVERIFY(user.setUp(server, localNetwork()));
        // Has to come before setProcessEnvironment(), which takes the environment as it is at that
        // moment.
        user.env.remove(QStringLiteral("VELL_THUMBNAIL_HELPER"));

        const QByteArray movie = TestFiles::read(QStringLiteral(VELL_TEST_DATA_DIR "/clip.mp4"));
        // An unreadable clip would give an empty array, and every request body contains an empty
        // array, so the count of movie posts would mean nothing.
        QVERIFY(movie.size() > 1000);
        const QByteArray photo("\xff\xd8\xff\xe0 a photo beside the movie");
        TestFiles::write(user.uploadFolder() + QStringLiteral("/AB12_0001.mp4"), movie);
        TestFiles::write(user.uploadFolder() + QStringLiteral("/AB12_0002.jpg"), photo);

        QProcess app;
        app.setProcessEnvironment(user.env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(program);
        QVERIFY(app.waitForStarted());
        const QString done = user.doneFolder();
        const auto allDone = [&] {
            return QFileInfo::exists(done + QStringLiteral("/AB12_0001.mp4")) &&
                   QFileInfo::exists(done + QStringLiteral("/AB12_0001.mp4.jpg")) &&
                   QFileInfo::exists(done + QStringLiteral("/AB12_0002.jpg"));
        };
        // Polls while the event loop keeps running, for up to 60 seconds; the program's log is the
        // failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(allDone(), TestFiles::read(user.logFile()).constData(), 60000);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 0);

        const QByteArray thumbnail = TestFiles::read(done + QStringLiteral("/AB12_0001.mp4.jpg"));
        // FF D8 FF is how a JPEG begins. The size check also keeps the search for these bytes in
        // the request below from matching trivially.
        QVERIFY2(thumbnail.startsWith("\xff\xd8\xff") && thumbnail.size() > 100, "a JPEG was made");
        int moviePosts = 0, photoPosts = 0;
        for (const TestHttpServer::Request &r : server.requests()) {
            if (r.body.contains(movie)) {
                ++moviePosts;
                QVERIFY2(r.body.contains(thumbnail), "the movie went with its made thumbnail");
            }
            // The bool adds 0 or 1. One request with the movie and one with the photo give 1 and
            // 1; a file sent twice gives 2 and fails below.
            photoPosts += r.body.contains(photo);
        }
        QCOMPARE(moviePosts, 1);
        QCOMPARE(photoPosts, 1);
        QVERIFY(!TestFiles::read(user.logFile()).contains("can't make a thumbnail"));
    }
};

QTEST_GUILESS_MAIN(TestMovieThumbnail)
#include "tst_MovieThumbnail.moc"
