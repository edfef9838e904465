// Uploads against a real HTTP server on 127.0.0.1.
#include "PlatformPaths.h"
#include "QN7HttpClient.h"
#include "QN7UploadTask.h"
#include "QN7Wire.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using Answer = TestHttpServer::Answer;

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror() may hand out a buffer that a later call overwrites; fromLocal8Bit() copies the
    // bytes at once and decodes them in the encoding of the current locale.
    return QString::fromLocal8Bit(std::strerror(code));
}

// Account, location and key are the same on each call, so a test can call this again after an
// upload and get the same metadata fields as the ones sent. Only the URL depends on the server.
QN7UploadConfig configFor(const TestHttpServer &server)
{
    QN7UploadConfig c;
    c.baseURL = server.url();
    c.account = QStringLiteral("acct");
    c.locationID = QStringLiteral("LOC");
    c.keypw = QStringLiteral("0a1b2c3d");
    return c;
}

// The fallback serves only when the variable is unset, as the XDG convention has it with ~/.cache.
QString cacheHome()
{
    return qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + "/.cache");
}

// Every file below the cache folder: an upload must leave none there, not even for a moment.
QStringList cacheFiles()
{
    QStringList files;
    // Hidden and System bring in dot files and special files such as FIFOs, which a plain Files
    // filter would pass over. A cache folder that does not exist simply yields an empty list.
    QDirIterator it(cacheHome(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Sets an environment variable (or unsets it for a null value) until the end of the scope.
class ScopedEnv {
public:
    // The old value and the flag are read in the initialisers, before the body below changes the
    // variable.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        // Null and empty differ here: QByteArray() unsets the variable, while an empty but
        // non-null value would leave it set to nothing.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Objects in one scope are undone in reverse order of creation, so two for the same variable
    // would still end at the first value.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char *m_name;
    QByteArray m_old;
    // Tells a variable that was set to an empty value from one that was not set, so the destructor
    // restores the right one of the two.
    bool m_had;
};

} // namespace

// The sample files are made once and shared by the tests; servers, clients and tasks are built
// anew in each test. Qt Test runs the private slots in the order of their declaration, once for
// each data row where a _data function exists.
class tst_QN7WireUpload : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the large photo, a little over 2 MiB, used where a body must take many reads and
    // writes or must still be under way when something happens to it.
    QString m_photo;
    QString m_movie;
    // Path of a five-byte file, which serves as the movie's thumbnail and as a quick upload where
    // the content does not matter.
    QString m_thumb;
    // Modification time given to the sample files. It has whole seconds, so the capture time
    // expected in the XML is known exactly.
    QDateTime m_mtime;

    // Writes a file into the shared folder and stamps it with m_mtime, which must therefore be set
    // before the first call.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        // Closing flushes the buffered bytes. If they went out after setFileTime(), that write
        // would move the modification time to now.
        f.close();
        // setFileTime() needs an open file, and ReadWrite opens it without truncating what was
        // just written.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(m_mtime, QFileDevice::FileModificationTime);
        return path;
    }

    // Runs one upload to its end and returns its outcome.
    QN7UploadOutcome run(QN7UploadTask *task)
    {
        // The spy sees only signals emitted after its creation, so a task that has already
        // finished must not be passed in: wait() would then run its full 20 seconds and the
        // made-up error below would be returned.
        QSignalSpy done(task, &QN7UploadTask::finished);
        if (!done.wait(20000))
            return QN7UploadError::transport("test: no outcome");
        // QCOMPARE returns from its function without a value on failure, which does not compile in
        // a function with a result. The lambda gives it a void function to leave; a second signal
        // is still recorded as a test failure, while run() itself goes on.
        [&] { QCOMPARE(done.size(), 1); }();
        return done.first().first().value<QN7UploadOutcome>();
    }

    // The single part of a photo upload. It is used for sending and again for building the
    // expected body, so both sides describe the same file.
    QList<QN7Wire::FilePart> photoParts() const { return {{"imgfile", QUrl::fromLocalFile(m_photo)}}; }

    // The path serves twice: as the file the capture time is taken from and as the one part to
    // send. The caller owns the task returned.
    QN7UploadTask *uploadPhoto(const QString &path, QN7HttpClient &client, const QN7UploadConfig &config,
                               const QN7Wire::UploadOptions &options = {})
    {
        return QN7Wire::upload(QUrl::fromLocalFile(path), "code", {{"imgfile", QUrl::fromLocalFile(path)}}, config,
                               &client, false, options);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Lets QSignalSpy keep the outcome argument of finished() as a QVariant, from which run()
        // takes it back.
        qRegisterMetaType<QN7UploadOutcome>();
        QVERIFY(m_dir.isValid());
        m_mtime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        // 2097157 bytes, five more than a multiple of any power-of-two block up to 2 MiB, so the
        // last block read is a short one. The bytes may start uninitialised because the loop sets
        // each of them.
        QByteArray big(2 * 1024 * 1024 + 5, Qt::Uninitialized);
        // i * 31 alone repeats every 256 bytes, so a lost or swapped block could go unseen. Adding
        // i >> 11 shifts the pattern by one for each 2048 bytes: byte 0 is 0, and byte 2048 is
        // 63488 + 1, which is 1 in the low eight bits. The whole pattern repeats only after 512
        // KiB.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 + (i >> 11));
        m_photo = makeFile("AB12_0001.jpg", big);
        m_movie = makeFile("clip_1.mp4", QByteArray(70000, 'm'));
        m_thumb = makeFile("clip_1.mp4.jpg", "thumb");
    }

    // Qt Test calls this after each test function and each data row, so the rule about the cache
    // folder is checked for all of them. A file that lay there before the run would fail it too,
    // so the run needs a cache folder without files.
    void cleanup() { QCOMPARE(cacheFiles(), QStringList()); }

    // Must run first: the folder goes once, when the process's first client starts.
    void leftoverBodyFolderGoesAtFirstStart()
    {
        // The leftover is planted before the client exists. A client started by an earlier test
        // would have used up the one removal, and the folder would stay.
        const QString bodies = cacheHome() + "/VellHttpUploader/bodies";
        QVERIFY(QDir().mkpath(bodies));
        QFile leftover(bodies + "/qn7-0A1B.body");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("<keypw>0a1b2c3d</keypw>");
        leftover.close();
        QN7HttpClient client;
        // Polls while the event loop runs, so the removal need not be complete when the
        // constructor returns.
        QTRY_VERIFY(!QFileInfo::exists(bodies));
        // Only the bodies folder goes; its parent must survive.
        QVERIFY(QFileInfo(cacheHome() + "/VellHttpUploader").isDir());
    }

    void photoRequestOnTheWire()
    {
        TestHttpServer server;
        // The three elements differ from each other, so the comparison with the Response below
        // also shows that none is taken for another.
        server.enqueueAnswer(Answer::xml(200, "<r><status>OK</status><message>Saved</message><host>web3</host></r>"));
        QN7HttpClient client;
        auto *task = QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client,
                                     false, {}, this);
        const auto outcome = run(task);
        // std::get throws if the outcome holds an error, so this line checks for success as well
        // as for the values.
        QCOMPARE(std::get<QN7Wire::Response>(outcome), (QN7Wire::Response{"OK", "Saved", "web3"}));
        delete task;

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.requestLine, QByteArray("POST /upload HTTP/1.1"));
        // The boundary differs from upload to upload, so it is matched by its form and captured;
        // the expected body further down can only be built with the very same one.
        const QByteArray type = request.header("Content-Type");
        const auto match = QRegularExpression("^multipart/form-data; boundary=(VellQN7-[0-9A-F]{8}-[0-9A-F]{4}-"
                                              "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$")
                               .match(QString::fromLatin1(type));
        QVERIFY2(match.hasMatch(), type.constData());
        // The length is announced beforehand and is exact, and the body is not sent in chunks.
        QCOMPARE(request.header("Content-Length").toLongLong(), request.body.size());
        QVERIFY(!request.chunked);
        // No Expect header means that the client does not ask for a 100 Continue before it sends
        // the body.
        QVERIFY(request.header("Expect").isNull());
        QVERIFY(request.header("Location").isNull());

        // the received body is exactly the body the wire writes for this upload
        const QString xml = QN7Wire::dataXML(QN7Wire::metadataFields("AB12", m_mtime, configFor(server)));
        QVERIFY(xml.contains("<capturetime>2024-05-06 07:08:09</capturetime>"));
        QBuffer expected;
        QVERIFY(expected.open(QIODevice::WriteOnly));
        // nullopt means that writeBody() met no error; otherwise the comparison below would be
        // made with an incomplete body.
        QCOMPARE(QN7Wire::writeBody(&expected, match.captured(1), xml, photoParts()), std::nullopt);
        QVERIFY(request.body == expected.data());
    }

    void moviePairRequestOnTheWire()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        QN7UploadConfig config = configFor(server);
        // A base URL with a path and a trailing slash: /api/ must give /api/upload/video, with the
        // path kept and no doubled slash.
        config.baseURL = server.url("/api/");
        const QList<QN7Wire::FilePart> parts{{"videofile", QUrl::fromLocalFile(m_movie)},
                                             {"imgfile", QUrl::fromLocalFile(m_thumb)}};
        std::unique_ptr<QN7UploadTask> task(
            QN7Wire::upload(QUrl::fromLocalFile(m_movie), "clip", parts, config, &client, true));
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        const auto request = server.requests().first();
        QCOMPARE(request.requestLine, QByteArray("POST /api/upload/video HTTP/1.1"));
        const QByteArray body = request.body;
        // Each searched text spans the line break between two part headers, so it also fixes their
        // order and the type derived for the file.
        const qsizetype video = body.indexOf("name=\"videofile\"; filename=\"clip_1.mp4\"\r\nContent-Type: video/mp4");
        const qsizetype image =
            body.indexOf("name=\"imgfile\"; filename=\"clip_1.mp4.jpg\"\r\nContent-Type: image/jpeg");
        // The parts must come in the order datafile, videofile, imgfile.
        QVERIFY(body.indexOf("name=\"datafile\"") < video);
        // indexOf() gives -1 for a missing text. The first condition rules that out for the video,
        // and the second then rules it out for the image, which must lie behind it.
        QVERIFY(video > 0 && image > video);
        QVERIFY(body.contains("<code>clip</code>"));
    }

    // The rows fix how an answer is judged: success takes both HTTP 200 and a status of OK. An
    // error has kind server when its text comes from judging the answer's XML, and kind http when
    // only the status code is reported.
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
        // Blanks around the status are cut and case is ignored in the comparison, but the status
        // is handed on in its own case: Ok, not OK.
        QTest::newRow("OK with blanks") << xml(200, "<r><status>\n  Ok \n</status></r>") << true << "Ok" << -1;
        QTest::newRow("ERROR with message") << xml(200, "<r><status>ERROR</status><message>bad code</message></r>")
                                            << false << "ERROR: bad code" << server;
        QTest::newRow("ERROR alone") << xml(200, "<r><status>ERROR</status></r>") << false << "ERROR" << server;
        // With an empty status the message stands alone, without the colon that joins the two in
        // the row with ERROR and a message.
        QTest::newRow("empty status, message")
            << xml(200, "<r><status></status><message>M</message></r>") << false << "M" << server;
        // An empty status element is not the same as a missing one: the description is empty here,
        // whereas the next row gets a text about the missing status.
        QTest::newRow("empty status alone") << xml(200, "<r><status/></r>") << false << "" << server;
        QTest::newRow("only msg") << xml(200, "<r><msg>hello</msg></r>") << false << "No status in server response"
                                  << server;
        QTest::newRow("401 empty") << Answer::plain(401) << false << "HTTP 401" << http;
        QTest::newRow("401 not XML") << Answer::plain(401, "Unauthorized!") << false << "HTTP 401" << http;
        // An empty message counts as none, and msg does not stand in for it, so only the status
        // code is left to report.
        QTest::newRow("401 empty message, msg")
            << xml(401, "<r><message></message><msg>x</msg></r>") << false << "HTTP 401" << http;
        // A message in the XML turns a failed HTTP status into kind server and is added after the
        // code.
        QTest::newRow("403 message") << xml(403, "<r><message>denied</message></r>") << false << "HTTP 403: denied"
                                     << server;
        // OK in the body does not outweigh a failed HTTP status.
        QTest::newRow("500 status OK") << xml(500, "<r><status>OK</status></r>") << false << "HTTP 500" << http;
        QTest::newRow("302 redirect") << xml(302, "<r><status>OK</status></r>").withHeader("Location", "/elsewhere")
                                      << false << "HTTP 302" << http;
        // By the HTTP standard a client that follows a 307 repeats the POST with its body, so
        // following it would send the upload a second time.
        QTest::newRow("307 redirect") << Answer::plain(307).withHeader("Location", "/upload2") << false << "HTTP 307"
                                      << http;
        const QByteArray ok = "<r><status>OK</status></r>";
        QTest::newRow("bare LF header lines")
            << Answer::rawBytes("HTTP/1.1 200 OK\nContent-Type: text/xml\nContent-Length: " +
                                QByteArray::number(ok.size()) + "\n\n" + ok)
            << true << "OK" << -1;
        // Chunk sizes are hexadecimal: 5 covers "<r><s", and 15 means 21 bytes, the rest of the
        // document. The cut falls inside a tag, so the XML can only be read once the chunks are
        // joined.
        QTest::newRow("chunked") << Answer::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                     "5\r\n<r><s\r\n15\r\ntatus>OK</status></r>\r\n0\r\n\r\n")
                                 << true << "OK" << -1;
        // With neither a length nor chunks, the closing of the connection marks the end of the
        // answer and must not be taken for a failure.
        QTest::newRow("close-delimited") << Answer::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + ok)
                                         << true << "OK" << -1;
        // Other 2xx codes do not count as success, even with a good status in the XML.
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
        // Gives a second request time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(server.requestCount(), 1); // a redirect is never followed
    }

    void transportFailures_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("isMovie");
        QTest::addColumn<QString>("text"); // empty: any text
        // 5000 ms lies far beyond the limits that transportFailures() sets, so this answer comes
        // too late for either kind of job.
        const Answer late = Answer::xml(200, "<status>OK</status>").after(5000);
        QTest::newRow("dropped connection") << Answer::dropConnection() << false << QString();
        QTest::newRow("photo time-out") << late << false << "The request timed out.";
        QTest::newRow("movie time-out") << late << true << "The request timed out.";
        // each piece comes well within the idle time-out; the attempt's total limit ends it
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n";
        QTest::newRow("answer trickles") << Answer::trickle(head + QByteArray(200, 'x'), 1, 50) << false
                                         << "The request timed out.";
        // A 100 answer is only interim in HTTP, so the client has to go on waiting for the final
        // one, which does not come.
        QTest::newRow("endless 100 Continue")
            << Answer::trickle("HTTP/1.1 100 Continue\r\n\r\n", 25, 50, true) << true << "The request timed out.";
        // No blank line ends these headers, so the answer does not get as far as a body.
        QTest::newRow("endless header lines")
            << Answer::trickle("HTTP/1.1 200 OK\r\n" + QByteArray("X-Pad: 1\r\n").repeated(200), 10, 50) << false
            << "The request timed out.";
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
        // The limit of the other kind is a full minute, longer than the 20 seconds that run()
        // waits.
        options.photoTimeoutMs = isMovie ? 60000 : 300;
        options.movieTimeoutMs = isMovie ? 300 : 60000;
        // An answer held back for 5000 ms meets the 300 ms idle limit first. One whose pieces keep
        // arriving restarts that limit and is ended by the 1500 ms for the whole attempt.
        options.photoTotalTimeoutMs = 1500;
        options.movieTotalTimeoutMs = 1500;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                                            {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                                            configFor(server), &client, isMovie, options));
        const auto outcome = run(task.get());
        QVERIFY(std::holds_alternative<QN7UploadError>(outcome));
        const auto error = std::get<QN7UploadError>(outcome);
        QCOMPARE(error.kind(), QN7UploadError::Kind::transport);
        QVERIFY(!error.description().isEmpty());
        // The wording for a dropped connection is left open; the row only asks for a text that is
        // not empty.
        if (!text.isEmpty())
            QCOMPARE(error.description(), text);
        QCOMPARE(server.requests().first().target, QByteArray(isMovie ? "/upload/video" : "/upload"));
        // one logged attempt is one request at the server: nothing is resent
        QTest::qWait(300);
        QCOMPARE(server.requestCount(), 1);
    }

    void keptAliveConnectionIsNeverReused()
    {
        // A server that reads a request on a connection it already served and closes without an
        // answer: a client that reused connections would lose that attempt or send it twice.
        TestHttpServer server;
        // onConnection is 0 for the first request on a connection, so only a fresh connection gets
        // an answer.
        server.setAnswerFunction([](const TestHttpServer::Request &r) {
            return r.onConnection == 0 ? Answer::xml(200, "<status>OK</status>") : Answer::dropConnection();
        });
        QN7HttpClient client;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QN7UploadTask> task(uploadPhoto(m_thumb, client, configFor(server)));
            QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        }
        QTest::qWait(100);
        // Three uploads must give three requests on three connections. A larger request count
        // would mean that one was resent, a smaller connection count that one was reused.
        QCOMPARE(server.requestCount(), 3);
        QCOMPARE(server.connectionCount(), 3);
    }

    void connectionDroppedMidBody()
    {
        TestHttpServer server;
        // 100000 bytes are a small part of a body over 2 MiB, so the connection breaks while the
        // client is still sending.
        server.setDropAfterBodyBytes(100000);
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(
            QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false));
        const auto outcome = run(task.get());
        QVERIFY(std::holds_alternative<QN7UploadError>(outcome));
        QCOMPARE(std::get<QN7UploadError>(outcome).kind(), QN7UploadError::Kind::transport);
        // The server counts a request only when its body has arrived in full, so the broken one
        // does not show up, and neither would an unnoticed retry be missed if it went through.
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(client.activeTransfers(), 0);
    }

    void untrustedCertificateIsRefused()
    {
        // An https service whose certificate nobody vouches for never receives the upload.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile cert(VELL_TEST_DATA_DIR "/untrusted-localhost.crt");
        QFile key(VELL_TEST_DATA_DIR "/untrusted-localhost.key");
        // The certificate and key constructors below read from these devices, so both files must
        // be open first.
        QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        tls.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        tls.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        QSslServer server;
        server.setSslConfiguration(tls);
        // Port 0 lets the system pick a free port; it is read back for the URL below.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. What readAll() returns is already decrypted, so received holds HTTP bytes and
            // not the TLS handshake.
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [&, socket] { received += socket->readAll(); });
        });

        QN7UploadConfig config;
        config.baseURL = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(
            QUrl::fromLocalFile(m_thumb), "clip", {{"imgfile", QUrl::fromLocalFile(m_thumb)}}, config, &client, false));
        const auto outcome = run(task.get());
        QVERIFY(std::holds_alternative<QN7UploadError>(outcome));
        const auto error = std::get<QN7UploadError>(outcome);
        QCOMPARE(error.kind(), QN7UploadError::Kind::transport);
        // The text is checked because a refused connection would be a transport error too and
        // would prove nothing about the certificate.
        QVERIFY2(error.description().contains("certificate", Qt::CaseInsensitive), qPrintable(error.description()));
        // Refusal must come before the first byte of the request, since the metadata and the key
        // travel in its body.
        QVERIFY(received.isEmpty());
    }

    void noServer()
    {
        // The port is taken from a server that is destroyed at the end of the inner scope, so it
        // is a valid number on which nobody listens any more.
        quint16 port;
        {
            TestHttpServer gone;
            port = gone.port();
        }
        QN7UploadConfig config;
        config.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(
            QUrl::fromLocalFile(m_thumb), "clip", {{"imgfile", QUrl::fromLocalFile(m_thumb)}}, config, &client, false));
        const auto error = std::get<QN7UploadError>(run(task.get()));
        QCOMPARE(error, QN7UploadError::transport("Connection refused"));
    }

    void answerIsReadToOneMebibyte()
    {
        // The answers are served in the order they are queued, and the loop below relies on it:
        // first the one with the status at the end, then the one with the status in front.
        TestHttpServer server;
        // the status lies beyond the first MiB: it is never read
        server.enqueueAnswer(
            Answer::xml(200, "<r><pad>" + QByteArray(1024 * 1024, 'p') + "</pad><status>OK</status></r>"));
        // Over 3 MiB long, so it is cut after the first MiB and the XML is left without its end. A
        // status found before the cut must still count.
        server.enqueueAnswer(
            Answer::xml(200, "<r><status>OK</status><pad>" + QByteArray(3 * 1024 * 1024, 'p') + "</pad></r>"));
        QN7HttpClient client;
        // In the first round the status starts at byte 1048590, that is 8 + 1048576 + 6, just past
        // the limit of 1048576. It therefore counts as missing.
        for (bool statusFirst : {false, true}) {
            std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                                                {{"imgfile", QUrl::fromLocalFile(m_thumb)}},
                                                                configFor(server), &client, false));
            const auto outcome = run(task.get());
            if (statusFirst)
                QVERIFY(std::holds_alternative<QN7Wire::Response>(outcome));
            else
                QCOMPARE(std::get<QN7UploadError>(outcome), QN7UploadError::server("No status in server response"));
        }
    }

    void cancelWhileSendingLeavesNothingOnDisk()
    {
        TestHttpServer server;
        // Held answers keep the upload in flight, so the cache folder can be looked at in the
        // middle of it and cancel() meets a running transfer.
        server.setHoldAnswers(true);
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(
            QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(cacheFiles(), QStringList()); // the body, key and all, is never a file

        QSignalSpy done(task.get(), &QN7UploadTask::finished);
        task->cancel();
        QCOMPARE(done.size(), 0); // never from inside cancel()
        // The outcome arrives through the event loop. Because cancel() does not emit it directly,
        // a caller can cancel without its own slot being entered in the middle of the call.
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().value<QN7UploadOutcome>(),
                 QN7UploadOutcome(QN7UploadError::transport("Operation canceled")));
        QVERIFY(task->isFinished());
        QCOMPARE(client.activeTransfers(), 0);
        // The server learns of the closed connection only through its own events, so this is
        // waited for, while the client's count above must be right at once.
        QVERIFY(QTest::qWaitFor([&] { return server.inFlight() == 0; }));
    }

    void destroyedTaskLeavesNothing()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        {
            // gone while its answer is held
            std::unique_ptr<QN7UploadTask> task(
                QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false));
            QVERIFY(server.waitForRequests(1));
        }
        // No event loop runs between the end of the scope and this line, so the task's destructor
        // itself must have ended the transfer.
        QCOMPARE(client.activeTransfers(), 0);
        // gone before its files were even opened
        delete QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false);
        // First any work on the global thread pool runs to its end, then the event loop gets 20 ms
        // to deliver results from it. A result for the deleted task must not start a request, so
        // the count stays at the one from above.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        QCOMPARE(server.requestCount(), 1);
    }

    void fileThatIsNoRegularFileIsNeverSent_data()
    {
        // what a listed file may have become before its job starts
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The prefix is fixed text, but the reason comes from the system and depends on the
        // locale, so it is built at run time.
        QTest::newRow("gone") << "gone" << QStringLiteral("File error: ") + systemText(ENOENT);
        QTest::newRow("link to a file outside the folder") << "link"
                                                           << "File error: S_1.jpg is not a regular file";
        // An ordinary open of a FIFO for reading waits for a writer, and none comes here. The
        // upload must find out what the path is without getting stuck on it.
        QTest::newRow("FIFO") << "fifo"
                              << "File error: S_1.jpg is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "File error: S_1.jpg is not a regular file";
    }
    void fileThatIsNoRegularFileIsNeverSent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QTemporaryDir folder;
        const QString path = folder.filePath("S_1.jpg");
        // For the kind "gone" none of the branches applies, and the path stays without a file.
        if (kind == u"link")
            QVERIFY(QFile::link(m_photo, path)); // m_photo lies outside this folder
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder")
            QVERIFY(QDir().mkdir(path));
        TestHttpServer server;
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(uploadPhoto(path, client, configFor(server)));
        const auto error = std::get<QN7UploadError>(run(task.get()));
        QCOMPARE(error.kind(), QN7UploadError::Kind::io);
        QCOMPARE(error.description(), text);
        QTest::qWait(50);
        // The file is judged before any connection is opened, so the server does not even see an
        // attempt.
        QCOMPARE(server.connectionCount(), 0);
    }

    // The kinds of change leave different traces. Replacing keeps length and bytes but makes it
    // another file; touching keeps the content and moves only the time; rewriting keeps the
    // length; appending changes it. Comparing sizes alone would miss three of the four.
    void fileChangedWhileSentFails_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place") << "rewrite";
        QTest::newRow("grown") << "append";
        QTest::newRow("replaced by another file") << "replace";
        QTest::newRow("touched") << "touch";
    }
    void fileChangedWhileSentFails()
    {
        QFETCH(QString, change);
        QTemporaryDir folder;
        const QString path = folder.filePath("C_1.jpg");
        const QByteArray bytes(300000, 'c');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        TestHttpServer server;
        // The answer is OK but is held back until the file has been changed, so the upload must
        // fail in spite of the server's success.
        server.setHoldAnswers(true);
        server.setDefaultAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(uploadPhoto(path, client, configFor(server)));
        QVERIFY(server.waitForRequests(1));
        // The whole content has already arrived unchanged. The change therefore cannot disturb the
        // sending itself and has to be found by a check made afterwards.
        QVERIFY(server.requests().first().body.contains(bytes));

        QFile f(path);
        if (change == u"replace") {
            QFile other(folder.filePath("other"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(bytes);
            other.close();
            // rename() puts the new file in place of the old in one step. A descriptor opened
            // earlier still refers to the old file, which itself has not been written to.
            QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()) ==
                    0);
        } else if (change == u"touch") {
            QVERIFY(f.open(QIODevice::ReadWrite));
            // One hour back, so the new time differs clearly from the one the file got when it was
            // written, whatever the resolution of the file system.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        } else {
            // ReadWrite does not truncate: the d replaces the first c and the length stays 300000.
            // Append makes it 300001.
            QVERIFY(f.open(change == u"append" ? QIODevice::Append : QIODevice::ReadWrite));
            f.write("d");
        }
        // Brings the buffered byte to the file before the answer is released; otherwise the check
        // could run on a file that still looks unchanged. After a replace f is not open, and the
        // call does nothing.
        f.close();
        server.releaseHeld();
        QCOMPARE(std::get<QN7UploadError>(run(task.get())).description(),
                 QStringLiteral("File error: C_1.jpg changed while it was being sent"));
    }

    void captureTimeOfUnreadableFileIsNow()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        QN7HttpClient client;
        // The capture time has whole seconds and can lie just before the start: an upload at
        // 12:00:05.800 is stamped 12:00:05. The second taken off here and the one in the
        // comparison below leave room for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The missing file is only the source of the capture time; the part to send is the real
        // photo. That is why the upload still succeeds.
        std::unique_ptr<QN7UploadTask> task(QN7Wire::upload(QUrl::fromLocalFile(m_dir.filePath("nothing.jpg")), "AB12",
                                                            photoParts(), configFor(server), &client, false));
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
        std::unique_ptr<QN7UploadTask> task(
            QN7Wire::upload(QUrl::fromLocalFile(m_photo), "AB12", photoParts(), configFor(server), &client, false));
        // The spy can be attached after upload() returns because the progress signals are
        // delivered once run() lets the event loop go on.
        QSignalSpy progress(task.get(), &QN7UploadTask::progress);
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        QVERIFY(!progress.isEmpty());
        const auto last = progress.last().first().value<QN7Progress>();
        // The total covers the whole multipart body with its metadata and boundaries, not just the
        // photo's bytes, so it is compared with the size the server counted.
        QCOMPARE(last.totalBytes, server.requests().first().bodySize);
        QCOMPARE(last.bytesSent, last.totalBytes);
    }

    void everySlotTransfersAtOnce()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        std::vector<std::unique_ptr<QN7UploadTask>> tasks;
        // Indexes 0 to 7 are photos and 8 to 10 are movies, eight and three, all through the same
        // client.
        for (int i = 0; i < 11; ++i) {
            tasks.emplace_back(QN7Wire::upload(QUrl::fromLocalFile(m_thumb), "clip",
                                               {{"imgfile", QUrl::fromLocalFile(m_thumb)}}, configFor(server), &client,
                                               i >= 8));
        }
        // With the answers held, none of the uploads can finish and make room for another. Eleven
        // requests arrive only if all of them run side by side.
        QVERIFY(server.waitForRequests(11));
        QCOMPARE(server.inFlight(), 11);
        QCOMPARE(client.activeTransfers(), 11);
        // the account check does not wait behind them
        TestHttpServer checkServer;
        checkServer.enqueueAnswer(Answer::plain(200, "ok"));
        std::optional<QN7HttpClient::Answer> check;
        // Goes to a second server because the first one holds back its answers. The callback
        // writes to check by reference, so the test has to wait for it before it returns.
        client.get(checkServer.url("/check"), 5000, this, [&](const QN7HttpClient::Answer &a) { check = a; });
        QTRY_VERIFY(check.has_value());
        QCOMPARE(check->status, std::optional<int>(200));
        // The check was answered while all the uploads were still open, so it took neither a place
        // from them nor waited for one.
        QCOMPARE(server.inFlight(), 11);
        server.releaseHeld();
        // A task may finish while the loop waits for an earlier one, and a spy made after its
        // signal would wait in vain; isFinished() covers that case. No event runs between that
        // call and the creation of the spy, so no signal is lost in between.
        for (auto &task : tasks)
            QVERIFY(task->isFinished() || QSignalSpy(task.get(), &QN7UploadTask::finished).wait());
        QCOMPARE(client.activeTransfers(), 0);
    }

    // For get() a 403 is an answer like any other: status and body are handed over and the error
    // text stays empty. Only a failed exchange gives an error text and no status.
    void getAnswers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("200") << Answer::plain(200, "account ok") << 200 << QByteArray("account ok") << QString();
        QTest::newRow("403") << Answer::plain(403, "no") << 403 << QByteArray("no") << QString();
        QTest::newRow("time-out") << Answer::plain(200, "late").after(3000) << -1 << QByteArray()
                                  << "The request timed out.";
    }
    void getAnswers()
    {
        QFETCH(Answer, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        TestHttpServer server;
        server.enqueueAnswer(answer);
        QN7HttpClient client;
        std::optional<QN7HttpClient::Answer> got;
        client.get(server.url("/check?a=1"), 300, this, [&](const QN7HttpClient::Answer &a) { got = a; });
        // The limit of 10 seconds is far above the client's own 300 ms, so a slow machine does not
        // fail the row.
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
        QCOMPARE(got->status, status < 0 ? std::nullopt : std::optional<int>(status));
        QCOMPARE(got->body, body);
        QCOMPARE(got->errorText, error);
        // In the time-out row too the request has reached the server; only its answer is late.
        const auto request = server.requests().first();
        QCOMPARE(request.requestLine, QByteArray("GET /check?a=1 HTTP/1.1"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    }

    void getStopsWithItsContext()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        QN7HttpClient client;
        bool called = false;
        // The context ties the callback to an object's life. It is a plain pointer so that the
        // test can choose the moment of its end.
        auto *context = new QObject;
        client.get(server.url("/check"), 5000, context, [&](const QN7HttpClient::Answer &) { called = true; });
        QVERIFY(server.waitForRequests(1));
        delete context;
        // Checked without a turn of the event loop, so deleting the context must end the transfer
        // directly.
        QCOMPARE(client.activeTransfers(), 0);
        QVERIFY(QTest::qWaitFor([&] { return server.inFlight() == 0; }));
        // Releasing the held answer now gives a late callback its chance to show itself in the 50
        // ms that follow.
        server.releaseHeld();
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void proxyFromTheEnvironmentIsUsed()
    {
        TestHttpServer server;
        server.enqueueAnswer(Answer::xml(200, "<status>OK</status>"));
        TestHttpProxy proxy;
        // Set before the client and the upload are created, and restored only after both are gone,
        // since locals are destroyed in reverse order.
        const ScopedEnv httpProxy("http_proxy", proxy.url().toEncoded());
        const ScopedEnv noProxy("no_proxy", QByteArray());
        const ScopedEnv noProxyUpper("NO_PROXY", QByteArray());
        QN7HttpClient client;
        std::unique_ptr<QN7UploadTask> task(uploadPhoto(m_thumb, client, configFor(server)));
        QVERIFY(std::holds_alternative<QN7Wire::Response>(run(task.get())));
        // A proxy gets the full URL in the request line, as it has to know where to connect, while
        // the server behind it sees only the path.
        QCOMPARE(proxy.requestLines(), QList<QByteArray>{"POST " + server.url("/upload").toEncoded() + " HTTP/1.1"});
        QCOMPARE(server.requests().first().requestLine, QByteArray("POST /upload HTTP/1.1"));
    }
};

// The guiless main creates a QCoreApplication, which gives the tests an event loop without needing
// a display. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_QN7WireUpload)
#include "tst_QN7WireUpload.moc"
