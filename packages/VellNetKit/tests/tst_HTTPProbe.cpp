/*
 * Tests the HTTP probe at two levels: its helpers for reply parsing, request bytes and timeout
 * text, and whole requests over real sockets to a local ProbeTestServer. Most socket tests fill a
 * Probe, hand it to run(), which turns the asynchronous call into a blocking one, and compare the
 * Result with what the server sent and recorded. initTestCase() adds the test CA first, as the TLS
 * cases need a client that accepts the server certificates. One further test races threads on
 * Once.
 */
#include "HTTPProbe.h"
#include "Once.h"
#include "ProbeTestServer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

using Result = HTTPProbe::Result;
using OptString = std::optional<QString>;
using OptInt = std::optional<qint64>;

namespace {

QString dataFile(const char *name)
{
    return QStringLiteral(VELL_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Arguments of one get() call, with defaults for plain HTTP on loopback. The port has no usable
// default, so each test that calls run() sets it.
struct Probe {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    bool tls = false;
    QString path = QStringLiteral("/");
    OptString interfaceName;
    double timeout = 5.0;
};

// Runs one request and blocks until its result arrives, spinning the event loop meanwhile. The
// callback writes to locals by reference, so the function returns only after the result and a
// grace period. A breach of the delivery rules aborts through qFatal, because QCOMPARE returns
// without a value and cannot be used in a function that returns one.
Result run(const Probe &probe)
{
    std::optional<Result> result;
    int calls = 0;
    QObject context;
    HTTPProbe::get(probe.host, probe.port, probe.tls, probe.path, probe.interfaceName, probe.timeout, &context,
                   [&](const Result &r) {
                       ++calls;
                       result = r;
                   });
    // The result never arrives before get() returns.
    if (result)
        qFatal("result delivered inside get()");
    // 20 s is well above the 5 s default timeout, so the probe's own deadline should end a stuck
    // request first.
    const bool arrived = QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    if (!arrived)
        qFatal("no result");
    // Whatever fires later (the deadline included) delivers nothing more.
    QTest::qWait(50);
    if (calls != 1)
        qFatal("result delivered %d times", calls);
    return *result;
}

} // namespace

class TestHTTPProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // This changes the process-wide default TLS configuration, so it runs once, before any test
    // opens a socket.
    void initTestCase() { ProbeTestServer::trustCertificateAuthority(dataFile("ca.pem")); }

    // An unset optional and an empty string differ here: a 204 without a body gives a set but
    // empty body, while a reply of no bytes gives no body at all.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptString>("receiveError");
        QTest::addColumn<OptInt>("status");
        QTest::addColumn<OptString>("body");
        QTest::addColumn<OptString>("location");
        QTest::addColumn<OptString>("error");
        const OptString none;
        const OptInt noStatus;
        QTest::newRow("204 no body") << QByteArray("HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n") << none
                                     << OptInt(204) << OptString(QString()) << none << none;
        // The header name matches in any case, and spaces and tabs around the value are cut while
        // the case of the value stays.
        QTest::newRow("302 location caps blanks")
            << QByteArray("HTTP/1.1 302 Found\r\nLOCATION: \t http://Portal.example/Login \t\r\n\r\n") << none
            << OptInt(302) << OptString(QString()) << OptString(QStringLiteral("http://Portal.example/Login")) << none;
        QTest::newRow("first location wins")
            << QByteArray("HTTP/1.1 301 M\r\nlocation:a\r\nLocation: b\r\n\r\n") << none << OptInt(301)
            << OptString(QString()) << OptString(QStringLiteral("a")) << none;
        // HELLO has no second piece to read a status from, yet head and body are still split, so
        // location and body are filled in beside the error.
        QTest::newRow("single piece") << QByteArray("HELLO\r\nLocation: /x\r\n\r\nbody") << none << noStatus
                                      << OptString(QStringLiteral("body")) << OptString(QStringLiteral("/x"))
                                      << OptString(QStringLiteral("not an HTTP reply"));
        QTest::newRow("second piece not a number")
            << QByteArray("HTTP/1.1 2x4 OK\r\n\r\nb") << none << noStatus << OptString(QStringLiteral("b")) << none
            << OptString(QStringLiteral("not an HTTP reply"));
        // The status may carry a sign, so +200 counts as 200.
        QTest::newRow("signed status") << QByteArray("HTTP/1.1 +200 OK\r\n\r\n") << none << OptInt(200)
                                       << OptString(QString()) << none << none;
        // Runs of blanks count as one separator; the missing line end and empty line are accepted
        // too.
        QTest::newRow("blanks collapse") << QByteArray("HTTP/1.1   200   OK") << none << OptInt(200)
                                         << OptString(QString()) << none << none;
        QTest::newRow("no empty line") << QByteArray("HTTP/1.1 200 OK\r\nA: b") << none << OptInt(200)
                                       << OptString(QString()) << none << none;
        // Only the first empty line separates head from body; the second one stays in the body.
        QTest::newRow("body keeps separators")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\none\r\n\r\ntwo") << none << OptInt(200)
            << OptString(QStringLiteral("one\r\n\r\ntwo")) << none << none;
        QTest::newRow("invalid utf8") << QByteArray("HTTP/1.1 200 OK\r\n\r\na\xff") << none << OptInt(200)
                                      << OptString(QStringLiteral("a") + QChar(QChar::ReplacementCharacter)) << none
                                      << none;
        QTest::newRow("empty") << QByteArray() << none << noStatus << none << none
                               << OptString(QStringLiteral("empty reply"));
        // A receive error is reported only when no bytes came: here it replaces the empty reply
        // text, while in the next row the bytes win and the error is dropped.
        QTest::newRow("empty with error") << QByteArray() << OptString(QStringLiteral("reset")) << noStatus << none
                                          << none << OptString(QStringLiteral("reset"));
        QTest::newRow("bytes then error")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nok") << OptString(QStringLiteral("reset")) << OptInt(200)
            << OptString(QStringLiteral("ok")) << none << none;
    }

    void parseReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptString, receiveError);
        QFETCH(OptInt, status);
        QFETCH(OptString, body);
        QFETCH(OptString, location);
        QFETCH(OptString, error);
        const Result result = HTTPProbe::parseReply(bytes, receiveError);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        QCOMPARE(result.location, location);
        QCOMPARE(result.error, error);
        // Parsing alone measures no time, so the duration stays unset; the socket tests expect it
        // filled in on results from get().
        QCOMPARE(result.ms, OptInt());
    }

    void requestBytes_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray tail("\r\nUser-Agent: VellNetKit\r\nAccept: */*\r\nConnection: close\r\n\r\n");
        // The port is left out only where it is the default of the scheme: 80 without TLS, 443
        // with it. So TLS on port 80 must name the port.
        QTest::newRow("plain 80") << "captive.example" << quint16(80) << false
                                  << QByteArray("GET /p HTTP/1.1\r\nHost: captive.example") + tail;
        QTest::newRow("tls 443") << "1.1.1.1" << quint16(443) << true
                                 << QByteArray("GET /p HTTP/1.1\r\nHost: 1.1.1.1") + tail;
        QTest::newRow("plain 8080") << "localhost" << quint16(8080) << false
                                    << QByteArray("GET /p HTTP/1.1\r\nHost: localhost:8080") + tail;
        QTest::newRow("tls on 80") << "localhost" << quint16(80) << true
                                   << QByteArray("GET /p HTTP/1.1\r\nHost: localhost:80") + tail;
        // An IPv6 literal goes in brackets, so its own colons are not taken for the one before the
        // port.
        QTest::newRow("ipv6 port") << "::1" << quint16(8443) << true
                                   << QByteArray("GET /p HTTP/1.1\r\nHost: [::1]:8443") + tail;
    }

    void requestBytes()
    {
        QFETCH(QString, host);
        QFETCH(quint16, port);
        QFETCH(bool, tls);
        QFETCH(QByteArray, expected);
        QCOMPARE(HTTPProbe::requestBytes(host, port, tls, QStringLiteral("/p")), expected);
    }

    // The seconds are cut, not rounded: 2.9 gives 2 and 0.5 gives 0, the text that
    // shortReplyHeldOpenTimesOut() expects.
    void timeoutText()
    {
        QCOMPARE(HTTPProbe::timeoutText(0.5), QStringLiteral("timed out after 0 s"));
        QCOMPARE(HTTPProbe::timeoutText(5.0), QStringLiteral("timed out after 5 s"));
        QCOMPARE(HTTPProbe::timeoutText(2.9), QStringLiteral("timed out after 2 s"));
    }

    // Eight threads try to claim the same Once. The atomic sum counts the successes and is read
    // only after every thread is joined, so a second winner in this run would show as 2.
    void onceClaimsOnce()
    {
        Once once;
        std::atomic<int> winners = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] { winners += once.claim() ? 1 : 0; });
        for (auto &t : threads)
            t.join();
        QCOMPARE(winners.load(), 1);
        QVERIFY(once.isDone());
    }

    // The raw server writes chosen bytes; the probe reads and parses them off the wire.
    void rawServer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closeAtOnce");
        QTest::addColumn<OptInt>("status");
        QTest::addColumn<OptString>("body");
        QTest::addColumn<OptString>("location");
        QTest::addColumn<OptString>("error");
        const OptString none;
        QTest::newRow("204 no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << OptInt(204)
                                     << OptString(QString()) << none << none;
        QTest::newRow("302 location") << QByteArray(
                                             "HTTP/1.1 302 Found\r\nLOCATION:   http://portal.test/a?b=C  \r\n\r\n")
                                      << false << OptInt(302) << OptString(QString())
                                      << OptString(QStringLiteral("http://portal.test/a?b=C")) << none;
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\nrest") << false << OptInt()
                                  << OptString(QStringLiteral("rest")) << none
                                  << OptString(QStringLiteral("not an HTTP reply"));
        QTest::newRow("closes before any byte")
            << QByteArray() << true << OptInt() << none << none << OptString(QStringLiteral("empty reply"));
    }

    void rawServer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closeAtOnce);
        QFETCH(OptInt, status);
        QFETCH(OptString, body);
        QFETCH(OptString, location);
        QFETCH(OptString, error);
        ProbeTestServer server;
        server.reply = reply;
        server.closeAtOnce = closeAtOnce;
        QVERIFY(server.start());
        Probe probe;
        probe.port = server.serverPort();
        probe.path = QStringLiteral("/hotspot-detect.html");
        const Result result = run(probe);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        QCOMPARE(result.location, location);
        QCOMPARE(result.error, error);
        QVERIFY(result.ms.has_value());
        // With closeAtOnce the server hangs up before it reads and records no request, so the
        // bytes on the wire can be compared only in the other rows.
        if (!closeAtOnce) {
            QCOMPARE(server.requests.size(), 1);
            QCOMPARE(server.requests.first(),
                     HTTPProbe::requestBytes(probe.host, probe.port, false, QStringLiteral("/hotspot-detect.html")));
        }
    }

    // The server answers but keeps the connection open, so only the 0.5 s deadline ends the
    // request. The partial reply is then discarded: no status and no body, only the timeout text.
    void shortReplyHeldOpenTimesOut()
    {
        ProbeTestServer server;
        server.reply = "HTTP/1.1 200 OK\r\n\r\npartial";
        server.closeAfterReply = false;
        QVERIFY(server.start());
        Probe probe;
        probe.port = server.serverPort();
        probe.timeout = 0.5;
        const Result result = run(probe);
        QCOMPARE(result.error, OptString(QStringLiteral("timed out after 0 s")));
        QCOMPARE(result.status, OptInt());
        QCOMPARE(result.body, OptString());
        QVERIFY2(*result.ms >= 490 && *result.ms < 3000, qPrintable(QString::number(*result.ms)));
    }

    void largeReplyIsCut()
    {
        ProbeTestServer server;
        const QByteArray head("HTTP/1.1 200 OK\r\n\r\n");
        server.reply = head + QByteArray(600 * 1024, 'x');
        QVERIFY(server.start());
        Probe probe;
        probe.port = server.serverPort();
        const Result result = run(probe);
        QCOMPARE(result.status, OptInt(200));
        // The probe stops after the chunk that takes it past collectLimit, so the total may exceed
        // the limit by at most one chunk. The body is ASCII, so its character count equals its
        // byte count.
        const qsizetype collected = head.size() + result.body->size();
        QVERIFY2(collected > HTTPProbe::collectLimit && collected <= HTTPProbe::collectLimit + HTTPProbe::chunkSize,
                 qPrintable(QString::number(collected)));
    }

    // A refused connection must surface as its own error long before the 5 s deadline, not as a
    // timeout.
    void closedPortFailsAtOnce()
    {
        Probe probe;
        probe.port = ProbeTestServer::closedPort();
        const Result result = run(probe);
        QCOMPARE(result.status, OptInt());
        QVERIFY(result.error && !result.error->isEmpty());
        QVERIFY(!result.error->startsWith(QStringLiteral("timed out")));
        QVERIFY2(*result.ms < 1000, qPrintable(QString::number(*result.ms)));
    }

    void requiredInterface_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("lo") << "lo" << true;
        QTest::newRow("unknown") << "vellnone0" << false;
    }

    // An interface that does not exist must fail with the system's ENODEV text and send nothing,
    // even though the server is listening on loopback; a request bound to lo must still reach it.
    void requiredInterface()
    {
        QFETCH(QString, interfaceName);
        QFETCH(bool, reaches);
        ProbeTestServer server;
        server.reply = "HTTP/1.1 204 No Content\r\n\r\n";
        QVERIFY(server.start());
        Probe probe;
        probe.port = server.serverPort();
        probe.interfaceName = interfaceName;
        const Result result = run(probe);
        if (reaches) {
            QCOMPARE(result.status, OptInt(204));
        } else {
            QCOMPARE(result.status, OptInt());
            QCOMPARE(result.error, OptString(QString::fromLocal8Bit(strerror(ENODEV))));
            QVERIFY(*result.ms < 1000);
            QCOMPARE(server.requests.size(), 0);
        }
    }

    // The certificate column is the stem of a .pem and .key pair. The rows cross the name and
    // address certificates with a host name and an IP literal, and only matching pairs succeed, so
    // the probe has to verify the host as well as the issuer.
    void tls_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("name certificate, name") << "localhost"
                                                << "localhost" << true;
        QTest::newRow("address certificate, other name") << "address"
                                                         << "localhost" << false;
        QTest::newRow("direct, address certificate") << "address"
                                                     << "127.0.0.1" << true;
        QTest::newRow("direct, name-only certificate") << "localhost"
                                                       << "127.0.0.1" << false;
    }

    void tls()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, host);
        QFETCH(bool, succeeds);
        ProbeTestServer server;
        server.useCertificate(dataFile(qPrintable(certificate + QStringLiteral(".pem"))),
                              dataFile(qPrintable(certificate + QStringLiteral(".key"))));
        server.reply = "HTTP/1.1 200 OK\r\n\r\nip=127.0.0.1\n";
        QVERIFY(server.start());
        Probe probe;
        probe.host = host;
        probe.port = server.serverPort();
        probe.tls = true;
        const Result result = run(probe);
        if (succeeds) {
            QCOMPARE(result.error, OptString());
            QCOMPARE(result.status, OptInt(200));
            QCOMPARE(result.body, OptString(QStringLiteral("ip=127.0.0.1\n")));
            QCOMPARE(server.requests.size(), 1);
        } else {
            QCOMPARE(result.status, OptInt());
            // A rejected certificate has to give an error of its own and not a timeout, and the
            // request must not be sent, so the server records none.
            QVERIFY(result.error && !result.error->isEmpty());
            QVERIFY(!result.error->startsWith(QStringLiteral("timed out")));
            QCOMPARE(server.requests.size(), 0);
        }
    }

    void destroyedContextGetsNothing()
    {
        ProbeTestServer server;
        server.reply = "HTTP/1.1 204 No Content\r\n\r\n";
        QVERIFY(server.start());
        int calls = 0;
        auto *context = new QObject;
        // The context is deleted before the event loop runs again. Waiting 600 ms, twice the 0.3 s
        // timeout, gives both the reply and the deadline the chance to fire, and neither may call
        // back.
        HTTPProbe::get(QStringLiteral("localhost"), server.serverPort(), false, QStringLiteral("/"), std::nullopt, 0.3,
                       context, [&](const Result &) { ++calls; });
        delete context;
        QTest::qWait(600);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestHTTPProbe)
#include "tst_HTTPProbe.moc"
