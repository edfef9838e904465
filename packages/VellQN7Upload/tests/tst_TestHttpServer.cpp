// The test server is the ground every wire and queue test stands on: these cases make sure it
// records and answers exactly what it is told to.
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Sends raw bytes on a fresh connection and collects what comes back until the peer closes or
// one whole answer (head plus Content-Length body) has arrived.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;

    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Success means only that the TCP handshake is done; the server's own code may not have
        // seen the connection yet, so tests wait on its counters before reading them.
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // Writes what the system takes now without blocking. The rest of a large body leaves while
        // the event loop runs, which waitForAnswer sees to.
        socket.flush();
    }
    bool answerComplete() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = received.left(end);
        const qsizetype at = head.toLower().indexOf("content-length:");
        // For "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX: y" the name starts at 17 and its 15
        // characters end at 32; the next '\r' is at 34, so mid takes 34 - 17 - 15 = 2 characters,
        // " 2", which trims to 2. Without the header the body counts as empty.
        const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return received.size() >= end + 4 + length;
    }
    // Returns false when the peer closed without a full answer.
    bool waitForAnswer(int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                // A closed socket ends the wait early, so a dropped connection does not cost the
                // whole timeout.
                return answerComplete() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        // Takes in bytes that came after the last poll; the verdict rests on what was received,
        // not on why the wait ended.
        received += socket.readAll();
        return answerComplete();
    }
};

QByteArray post(const QByteArray &path, const QByteArray &body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nX-Test: a b\r\n\r\n" + body;
}

} // namespace

// Each slot makes its own server, so request counts and scripted answers start afresh in every
// case.
class tst_TestHttpServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsContentLengthAndChunkedBodies()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        QVERIFY(server.port() != 0);
        RawClient client;
        QVERIFY(client.open(server.port()));
        QByteArray big(300000, 'x');
        // The body opens with a line break right after the head's blank line, so a parser that
        // swallows extra breaks there would lose two bytes and fail the body comparison.
        big[0] = '\r';
        big[1] = '\n';
        client.send(post("/upload?a=1", big));
        QVERIFY(client.waitForAnswer());
        QVERIFY(client.received.startsWith("HTTP/1.1 200 OK\r\n"));

        // same connection: a chunked request with an extension and a trailer
        client.received.clear();
        // The chunks carry 5 bytes, "hello", and 1 byte, a bare line feed; the zero chunk and the
        // trailer end the request. The recorded body must be those 6 bytes, without extension or
        // trailer.
        client.send("POST /upload/video HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "5;ext=1\r\nhello\r\n1\r\n\n\r\n0\r\nX-Trailer: t\r\n\r\n");
        QVERIFY(client.waitForAnswer());
        QCOMPARE(server.connectionCount(), 1);

        QVERIFY(server.waitForRequests(2));
        const auto requests = server.requests();
        QCOMPARE(requests[0].requestLine, QByteArray("POST /upload?a=1 HTTP/1.1"));
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].target, QByteArray("/upload?a=1"));
        QCOMPARE(requests[0].header("x-test"), QByteArray("a b"));
        QCOMPARE(requests[0].body, big);
        QVERIFY(!requests[0].chunked);
        QVERIFY(requests[1].chunked);
        QCOMPARE(requests[1].body, QByteArray("hello\n"));
        QCOMPARE(requests[1].bodySize, 6);
    }

    void answersAsScripted()
    {
        TestHttpServer server;
        server.enqueueAnswer(
            TestHttpServer::Answer::xml(403, "<r><msg>no</msg></r>").withHeader("Location", "/elsewhere"));
        // Scripted answers are used up in order, one per request: 403, then the drop; the third
        // request finds none left and gets the default.
        server.enqueueAnswer(TestHttpServer::Answer::dropConnection());
        server.setDefaultAnswer(TestHttpServer::Answer::plain(500, "later"));

        RawClient first;
        QVERIFY(first.open(server.port()));
        first.send(post("/a", "1"));
        QVERIFY(first.waitForAnswer());
        QVERIFY(first.received.startsWith("HTTP/1.1 403 Forbidden\r\n"));
        QVERIFY(first.received.contains("\r\nLocation: /elsewhere\r\n"));
        QVERIFY(first.received.endsWith("\r\n\r\n<r><msg>no</msg></r>"));

        RawClient second;
        QVERIFY(second.open(server.port()));
        second.send(post("/b", "2"));
        QVERIFY(!second.waitForAnswer());
        QVERIFY(second.received.isEmpty());

        RawClient third;
        QVERIFY(third.open(server.port()));
        third.send(post("/c", "3"));
        QVERIFY(third.waitForAnswer());
        QVERIFY(third.received.startsWith("HTTP/1.1 500 "));
        QVERIFY(third.received.endsWith("later"));
        // The dropped request counts too, as it was received whole before the connection closed.
        QCOMPARE(server.requestCount(), 3);
    }

    void holdsAnswersAndCountsInFlight()
    {
        TestHttpServer server;
        server.setHoldAnswers(true);
        // Sockets can be neither copied nor moved, so the growing vector holds pointers to them.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            QVERIFY(clients.back()->open(server.port()));
            clients.back()->send(post("/h", QByteArray::number(i)));
        }
        QVERIFY(server.waitForRequests(3));
        QCOMPARE(server.heldCount(), 3);
        QCOMPARE(server.inFlight(), 3);
        // The release must not pick the second client: its abort below lowers the count only while
        // its request is still held.
        QCOMPARE(server.releaseHeld(1), 1);
        QVERIFY(QTest::qWaitFor([&] { return server.inFlight() == 2; }));
        // a held request whose client goes away leaves the count
        clients[1]->socket.abort();
        QVERIFY(QTest::qWaitFor([&] { return server.inFlight() == 1; }));
        QCOMPARE(server.releaseHeld(), 1);
        QVERIFY(clients[2]->waitForAnswer());
        QCOMPARE(server.inFlight(), 0);
        // The peak stays at 3 although nothing is in flight any more.
        QCOMPARE(server.maxInFlight(), 3);
    }

    void delaysAnswer()
    {
        TestHttpServer server;
        server.enqueueAnswer(TestHttpServer::Answer::plain(200, "late").after(300));
        RawClient client;
        QVERIFY(client.open(server.port()));
        QElapsedTimer clock;
        clock.start();
        client.send(post("/d", ""));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.inFlight(), 1);
        QVERIFY(client.waitForAnswer());
        // The 50 ms below the scripted 300 allow for timer inaccuracy.
        QVERIFY(clock.elapsed() >= 250);
    }

    void dropsInTheMiddleOfABody()
    {
        TestHttpServer server;
        server.setDropAfterBodyBytes(10);
        RawClient client;
        QVERIFY(client.open(server.port()));
        client.send(post("/m", QByteArray(1000, 'z')));
        QVERIFY(!client.waitForAnswer());
        // A request cut off after 10 of its 1000 body bytes is never recorded.
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(server.inFlight(), 0);
    }

    void answersExpectContinue()
    {
        TestHttpServer server;
        RawClient client;
        QVERIFY(client.open(server.port()));
        client.send("POST /e HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] {
            client.received += client.socket.readAll();
            return client.received.contains("100 Continue\r\n\r\n");
        }));
        // The interim head has no Content-Length, so answerComplete would take it for a whole
        // answer and end the next wait before the real one came.
        client.received.clear();
        client.send("abc");
        QVERIFY(client.waitForAnswer());
        QCOMPARE(server.requests().first().body, QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(tst_TestHttpServer)
#include "tst_TestHttpServer.moc"
