// Uploads against a real HTTP server on 127.0.0.1.
#include "PlatformPaths.h"
#include "QN7HttpClient.h"
#include "QN7UploadTask.h"
#include "QN7Wire.h"
#include "TestHttpServer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Answer = TestHttpServer::Answer;

namespace {

QN7UploadConfig configFor(const TestHttpServer &server)
{
    QN7UploadConfig c;
    c.baseURL = server.url();
    c.account = QStringLiteral("acct");
    c.locationID = QStringLiteral("LOC");
    c.keypw = QStringLiteral("0a1b2c3d");
    return c;
}

QStringList bodyFiles()
{
    return QDir(QN7Wire::bodyFolder()).entryList(QDir::Files | QDir::Hidden);
}

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

}

class tst_QN7WireUpload : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_photo;
    QString m_movie;
    QString m_thumb;
    QDateTime m_mtime;

    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(m_mtime, QFileDevice::FileModificationTime);
        return path;
    }

    // Runs one upload to its end and returns its outcome.
    QN7UploadOutcome run(QN7UploadTask *task)
    {
        QSignalSpy done(task, &QN7UploadTask::finished);
        if (!done.wait(20000))
            return QN7UploadError::transport("test: no outcome");
        [&] { QCOMPARE(done.size(), 1); }();
        return done.first().first().value<QN7UploadOutcome>();
    }

    QList<QN7Wire::FilePart> photoParts() const
    {
        return {{"imgfile", QUrl::fromLocalFile(m_photo)}};
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QN7UploadOutcome>();
        QVERIFY(m_dir.isValid());
        m_mtime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        QByteArray big(2 * 1024 * 1024 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 + (i >> 11));
        m_photo = makeFile("AB12_0001.jpg", big);
        m_movie = makeFile("clip_1.mp4", QByteArray(70000, 'm'));
        m_thumb = makeFile("clip_1.mp4.jpg", "thumb");
    }

    void cleanup()
    {
        QCOMPARE(bodyFiles(), QStringList());
    }

    void photoRequestOnTheWire()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<r><status>OK</status><message>Saved</message><host>web3</host></r>"));
        QN7HttpClient client;
        auto *task = QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(),
                                     configFor(server), &client, false, {}, this);
        const auto outcome = run(task);
        QCOMPARE(std::get<QN7Wire::Response>(outcome), (QN7Wire::Response{"OK", "Saved", "web3"}));
        delete task;

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.requestLine, QByteArray("POST /upload HTTP/1.1"));
        const QByteArray type = request.header("Content-Type");
        const auto match = QRegularExpression("^multipart/form-data; boundary=(VellQN7-[0-9A-F]{8}-[0-9A-F]{4}-"
                                              "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$")
                               .match(QString::fromLatin1(type));
        QVERIFY2(match.hasMatch(), type.constData());
        QCOMPARE(request.header("Content-Length").toLongLong(), request.body.size());
        QVERIFY(request.header("Location").isNull());

        // the received body is exactly the body the wire writes for this upload
        const QString xml = QN7Wire::dataXML(QN7Wire::metadataFields("AB12", m_mtime, configFor(server)));
        QVERIFY(xml.contains("<capturetime>2024-05-06 07:08:09</capturetime>"));
        const QString expectedPath = m_dir.filePath("expected.body");
        QCOMPARE(QN7Wire::writeBody(expectedPath, match.captured(1), xml, photoParts()), std::nullopt);
        QFile expected(expectedPath);
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QVERIFY(request.body == expected.readAll());
        expected.remove();
    }

    void moviePairRequestOnTheWire()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        QN7UploadConfig config = configFor(server);
        config.baseURL = server.url("/api/");
        const QList<QN7Wire::FilePart> parts{{"videofile", QUrl::fromLocalFile(m_movie)},
                                             {"imgfile", QUrl::fromLocalFile(m_thumb)}};
        std::unique_ptr<QN7UploadTask> task(
            QN7Wire::upload(QUrl::fromLocalFile(m_movie), "clip", parts, config, &client, true));
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        const auto request = server.requests().first();
        QCOMPARE(request.requestLine, QByteArray("POST /api/upload/video HTTP/1.1"));
        const QByteArray body = request.body;
        const qsizetype video = body.indexOf("name=\"videofile\"; filename=\"clip_1.mp4\"\r\nContent-Type: video/mp4");
        const qsizetype image = body.indexOf("name=\"imgfile\"; filename=\"clip_1.mp4.jpg\"\r\nContent-Type: image/jpeg");
        QVERIFY(body.indexOf("name=\"datafile\"") < video);
        QVERIFY(video > 0 && image > video);
        QVERIFY(body.contains("<code>clip</code>"));
    }

    void answers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text"); // the status for a success, else the error description
        QTest::addColumn<int>("kind");     // QN7UploadError::Kind, -1 for success

        auto xml = [](int status, const char *body) { return Answer::xml(status, body); };
        const int server = int(QN7UploadError::Kind::server);
        const int http = int(QN7UploadError::Kind::http);
        QTest::newRow("ok lower case") << xml(200, "<r><status>ok</status></r>") << true << "ok" << -1;
        QTest::newRow("OK with blanks") << xml(200, "<r><status>\n  Ok \n</status></r>") << true << "Ok" << -1;
        QTest::newRow("ERROR with message") << xml(200, "<r><status>ERROR</status><message>bad code</message></r>")
                                            << false << "ERROR: bad code" << server;
        QTest::newRow("ERROR alone") << xml(200, "<r><status>ERROR</status></r>") << false << "ERROR" << server;
        QTest::newRow("empty status, message") << xml(200, "<r><status></status><message>M</message></r>")
                                               << false << "M" << server;
        QTest::newRow("empty status alone") << xml(200, "<r><status/></r>") << false << "" << server;
        QTest::newRow("only msg") << xml(200, "<r><msg>hello</msg></r>") << false
                                  << "No status in server response" << server;
        QTest::newRow("401 empty") << Answer::plain(401) << false << "HTTP 401" << http;
        QTest::newRow("401 not XML") << Answer::plain(401, "Unauthorized!") << false << "HTTP 401" << http;
        QTest::newRow("401 empty message, msg") << xml(401, "<r><message></message><msg>x</msg></r>") << false
                                                << "HTTP 401" << http;
        QTest::newRow("403 message") << xml(403, "<r><message>denied</message></r>") << false
                                     << "HTTP 403: denied" << server;
        QTest::newRow("500 status OK") << xml(500, "<r><status>OK</status></r>") << false << "HTTP 500" << http;
        QTest::newRow("302 redirect") << xml(302, "<r><status>OK</status></r>").withHeader("Location", "/elsewhere")
                                      << false << "HTTP 302" << http;
        QTest::newRow("307 redirect") << Answer::plain(307).withHeader("Location", "/upload2") << false
                                      << "HTTP 307" << http;
        QTest::newRow("201 with OK") << xml(201, "<r><status>OK</status></r>") << false << "HTTP 201" << http;
    }
    void answers()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, success);
        QFETCH(QString, text);
        QFETCH(int, kind);
        TestHttpServer server;
        server.enqueueAnswer(answer);
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                                            {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                                            configFor(server), &client, false));
        const auto outcome = run(task.get());
        if (success) {
            QVERIFY(std::holds_alternative<QN7Wire::Response>(outcome));
            QCOMPARE(std::get<QN7Wire::Response>(outcome).status, std::optional<QString>(text));
        } else {
            QVERIFY(std::holds_alternative<QN7UploadError>(outcome));
            const auto error = std::get<QN7UploadError>(outcome);
            QCOMPARE(error.description(), text);
            QCOMPARE(int(error.kind()), kind);
        }
        QTest::qWait(50);
        QCOMPARE(server.requestCount(), 1); // a redirect is never followed
    }

    void transportFailures_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("isMovie");
        QTest::addColumn<QString>("text"); // empty: any text
        const Answer late = Answer::xml(200, "<status>OK</status>").after(5000);
        QTest::newRow("dropped connection") << Answer::dropConnection() << false << QString();
        QTest::newRow("photo time-out") << late << false << "The request timed out.";
        QTest::newRow("movie time-out") << late << true << "The request timed out.";
    }
    void transportFailures()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, isMovie);
        QFETCH(QString, text);
        TestHttpServer server;
        server.setDefaultAnswer(answer);
        QN7HttpClient client;
        // only the time-out of the job's own kind is short
        QN7Wire::UploadOptions options;
        options.photoTimeoutMs = isMovie ? 60000 : 300;
        options.movieTimeoutMs = isMovie ? 300 : 60000;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                                            {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                                            configFor(server), &client, isMovie, options));
        const auto outcome = run(task.get());
        QVERIFY(std::holds_alternative<QN7UploadError>(outcome));
        const auto error = std::get<QN7UploadError>(outcome);
        QCOMPARE(error.kind(), QN7UploadError::Kind::transport);
        QVERIFY(!error.description().isEmpty());
        if (!text.isEmpty())
            QCOMPARE(error.description(), text);
        QCOMPARE(server.requests().first().target, QByteArray(isMovie ? "/upload/video" : "/upload"));
    }

    void noServer()
    {
        quint16 port;
        {
            TestHttpServer gone;
            port = gone.port();
        }
        QN7UploadConfig config;
        config.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                                            {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                                            config, &client, false));
        const auto error = std::get<QN7UploadError>(run(task.get()));
        QCOMPARE(error, QN7UploadError::transport("Connection refused"));
    }

    void answerIsReadToOneMebibyte()
    {
        TestHttpServer server;
        // the status lies beyond the first MiB: it is never read
        server.enqueueAnswer(Answer::xml(200, "<r><pad>" + QByteArray(1024 * 1024, 'p') +
                                                  "</pad><status>OK</status></r>"));
        server.enqueueAnswer(Answer::xml(200, "<r><status>OK</status><pad>" +
                                                  QByteArray(3 * 1024 * 1024, 'p') + "</pad></r>"));
        QN7HttpClient client;
        for (bool statusFirst : {false, true}) {
            std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(
                QUrl::fromLocalFile(m_thumb), "clip", {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                configFor(server), &client, false));
            const auto outcome = run(task.get());
            if (statusFirst)
                QVERIFY(std::holds_alternative<QN7Wire::Response>(outcome));
            else
                QCOMPARE(std::get<QN7UploadError>(outcome),
                         QN7UploadError::server("No status in server response"));
        }
    }

    void bodyFileIsPrivateAndGoesOnCancel()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12",
                                                            photoParts(), configFor(server), &client, false));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(modeOf(QN7Wire::bodyFolder()), 0700);
        const QStringList files = bodyFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression("^qn7-[0-9A-F-]{36}\\.body$").match(files.first()).hasMatch());
        QCOMPARE(modeOf(QN7Wire::bodyFolder() + "/" + files.first()), 0600);

        QSignalSpy done(task.get(), &QN7UploadTask::finished);
        task->cancel();
        QCOMPARE(done.size(), 0); // never from inside cancel()
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().value<QN7UploadOutcome>(),
                 QN7UploadOutcome(QN7UploadError::transport("Operation canceled")));
        QVERIFY(task->isFinished());
        QVERIFY(QTest::qWaitFor([&] { return server.inFlight() == 0; }));
    }

    void destroyedTaskLeavesNothing()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        {
            // gone while its answer is held
            std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(
                QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false));
            QVERIFY(server.waitForRequests(1));
        }
        QCOMPARE(bodyFiles(), QStringList());
        QCOMPARE(client.activeTransfers(), 0);
        // gone before its body was even written
        delete QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server),
                               &client, false);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QCOMPARE(bodyFiles(), QStringList());
        QCOMPARE(server.requestCount(), 1);
    }

    void fileErrors()
    {
        TestHttpServer server;
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> missing(QN7Wire::upload(
            QUrl::fromLocalFile(m_dir.filePath("gone.jpg")), "gone",
            {{"imgfile", QUrl::fromLocalFile(m_dir.filePath("gone.jpg"))}}, configFor(server), &client, false));
        QCOMPARE(std::get<QN7UploadError>(run(missing.get())),
                 QN7UploadError::io("No such file or directory"));

        QN7Wire::UploadOptions options;
        options.bodyFolder = m_photo + "/bodies"; // below a plain file: no folder can be made
        std::unique_ptr<QN7UploadTask> noFolder(QN7Wire::upload(
            QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false, options));
        QCOMPARE(std::get<QN7UploadError>(run(noFolder.get())).description(),
                 QStringLiteral("File error: cannot create body file"));
        QCOMPARE(server.requestCount(), 0);
    }

    void captureTimeOfUnreadableFileIsNow()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_dir.filePath("nothing.jpg")),
                                                            "AB12", photoParts(), configFor(server), &client, false));
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        const auto m = QRegularExpression("<capturetime>([^<]*)</capturetime>")
                           .match(QString::fromUtf8(server.requests().first().body));
        QVERIFY(m.hasMatch());
        const QDateTime captured = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(captured >= before.addSecs(-1) && captured <= QDateTime::currentDateTime(), qPrintable(m.captured(1)));
    }

    void progressEndsWithTheWholeBody()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(),
                                                            configFor(server), &client, false));
        QSignalSpy progress(task.get(), &QN7UploadTask::progress);
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        QVERIFY(!progress.isEmpty());
        const auto last = progress.last().first().value<QN7Progress>();
        QCOMPARE(last.totalBytes, server.requests().first().bodySize);
        QCOMPARE(last.bytesSent, last.totalBytes);
    }

    void everySlotTransfersAtOnce()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        std::vector<std::unique_ptr<QN7UploadTask>> tasks;
        for (int i = 0; i < 11; ++i) {
            tasks.emplace_back(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                               {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                               configFor(server), &client, i >= 8));
        }
        QVERIFY(server.waitForRequests(11));
        QCOMPARE(server.inFlight(), 11);
        QCOMPARE(client.activeTransfers(), 11);
        server.releaseHeld();
        for (auto &task : tasks)
            QVERIFY(task->isFinished() || QSignalSpy(task.get(), &QN7UploadTask::finished).wait());
        QCOMPARE(client.activeTransfers(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_QN7WireUpload)
#include "tst_QN7WireUpload.moc"
