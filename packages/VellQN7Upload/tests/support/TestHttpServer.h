#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A scriptable HTTP/1.1 server for tests. It listens on 127.0.0.1 on a free port, records every
// request it receives (request line, headers and the full body, sent with Content-Length or
// chunked) and answers each with a chosen status and body, after a chosen delay, or drops the
// connection instead. It can also hold its answers until the test releases them, and counts the
// requests in flight, so a test can see how many transfers really run at the same time.
//
// Which answer a request gets, in this order: the answer function when one is set; else the
// next queued answer (enqueueAnswer, first in first out); else the default answer (200, empty).
//
// The server and its connections live in the thread that created the server; the test drives
// that thread's event loop (QSignalSpy::wait, waitForRequests, QTest::qWaitFor). Prefer the
// first two while large bodies move: QTest::qWaitFor sleeps 10 ms between rounds. Connections are
// kept alive between requests unless the client asks to close. "Expect: 100-continue" is
// answered with "100 Continue" so that clients such as curl do not stall.
//
//     TestHttpServer server;
//     server.enqueueAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
//     ... post to server.url("/upload") ...
//     QVERIFY(server.waitForRequests(1));
//     QCOMPARE(server.requests().first().target, "/upload");
class TestHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray requestLine; // "POST /upload HTTP/1.1", without its CRLF
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray version;
        QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
        QByteArray rawHead;                           // request line and headers, up to CRLF CRLF
        QByteArray body;                              // decoded body (de-chunked); empty when body recording is off
        qint64 bodySize = 0;                          // decoded body length, also when the body is not recorded
        bool chunked = false;                         // sent with Transfer-Encoding: chunked
        int onConnection = 0;                         // how many requests the same connection carried before this one

        // The value of the first header of that name (case-insensitive), or null.
        QByteArray header(const QByteArray &name) const;
    };

    struct Answer {
        int status = 200;
        QByteArray reason;                            // empty: a standard phrase for the status
        QList<QPair<QByteArray, QByteArray>> headers; // added after Content-Length
        QByteArray body;
        int delayMs = 0;         // wait this long after the request has fully arrived
        bool drop = false;       // close the connection (abort) instead of answering
        bool closeAfter = false; // answer with "Connection: close" and close afterwards
        // Raw mode: these bytes are the whole answer, written as they are (status, headers and
        // framing are the test's), then the connection is closed. With rawPieceBytes > 0 they go
        // that many at a time, one piece every rawIntervalMs, from the start again while
        // rawRepeat is set (until the client goes).
        QByteArray raw;
        int rawPieceBytes = 0;
        int rawIntervalMs = 0;
        bool rawRepeat = false;

        static Answer xml(int status, const QByteArray &body);
        static Answer plain(int status, const QByteArray &body = {});
        static Answer dropConnection(int delayMs = 0);
        static Answer rawBytes(const QByteArray &bytes);
        static Answer trickle(const QByteArray &bytes, int pieceBytes, int intervalMs, bool repeat = false);
        Answer &after(int ms)
        {
            delayMs = ms;
            return *this;
        }
        Answer &withHeader(const QByteArray &name, const QByteArray &value)
        {
            headers.append({name, value});
            return *this;
        }
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Listening starts in the constructor; false when no port could be had.
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by path (which should begin with "/").
    QUrl url(const QString &path = QString()) const;

    void setDefaultAnswer(const Answer &answer);
    void enqueueAnswer(const Answer &answer);
    void setAnswerFunction(std::function<Answer(const Request &)> choose);

    // When off, bodies are counted (bodySize) but not kept: for large transfers.
    void setRecordBodies(bool record);
    // Aborts a connection once more than this many body bytes of one request have arrived, or
    // this many of a longer body (-1: never). Lets a test fail a transfer in the middle of its body.
    void setDropAfterBodyBytes(qint64 bytes);

    // While on, fully received requests wait for releaseHeld() instead of being answered.
    void setHoldAnswers(bool hold);
    int heldCount() const;
    // Answers up to count held requests (all when count < 0), oldest first; returns how many.
    int releaseHeld(int count = -1);

    // Requests begun (head received) and neither answered nor dropped yet, and the most there
    // have been at once since the last resetCounters().
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }
    int connectionCount() const { return m_connectionsSeen; }
    void resetCounters();

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until at least count requests have fully arrived.
    bool waitForRequests(int count, int timeoutMs = 10000);

    // Closes every open connection at once.
    void abortAllConnections();

Q_SIGNALS:
    void requestReceived(int index);
    void inFlightChanged(int inFlight);

private:
    struct Connection;
    struct Held {
        QPointer<QTcpSocket> socket;
        Answer answer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void process(QTcpSocket *socket);
    bool parseHead(Connection &c);
    bool readBody(Connection &c, QTcpSocket *socket);
    void requestComplete(QTcpSocket *socket);
    Answer chooseAnswer(const Request &request);
    void deliver(QTcpSocket *socket, const Answer &answer);
    void deliverRaw(QTcpSocket *socket, const Answer &answer);
    void finishOne(QTcpSocket *socket);
    void setInFlight(int value);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection *> m_connections;
    QList<Request> m_requests;
    std::deque<Answer> m_queue;
    Answer m_default;
    std::function<Answer(const Request &)> m_choose;
    QList<Held> m_held;
    bool m_hold = false;
    bool m_recordBodies = true;
    qint64 m_dropAfterBodyBytes = -1;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_connectionsSeen = 0;
};
