/*
 * Every accepted socket has a parser state in m_connections, and arriving bytes are appended to
 * its buffer and run through a loop that reads a head, then a body. A complete request is
 * recorded, gets its answer chosen and is announced; the answer goes out through a timer or waits
 * in the held list. The connection stays in the answering state until then, so requests on one
 * connection are handled strictly in turn. Slots and socket aborts can remove a connection in
 * mid-call, which is why it is looked up again by its socket.
 */
#include "TestHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Compact the read buffer once the consumed part is large.
void compact(QByteArray &buffer, qsizetype &pos)
{
    // Offsets into the buffer taken before this call are stale afterwards. With pos at 70000, a
    // buffer of 100000 bytes is cut, while one of 200000 is left alone because less than half is
    // consumed; this keeps large bodies from being shifted on every read.
    if (pos == buffer.size()) {
        buffer.clear();
        pos = 0;
    } else if (pos > (1 << 16) && pos * 2 > buffer.size()) {
        buffer.remove(0, pos);
        pos = 0;
    }
}

} // namespace

// One client's parser: pos is the first byte of buffer not yet consumed, so an incomplete piece
// simply waits for the next read. The map in the server owns it, and it is deleted when its socket
// disconnects or the server goes.
struct TestHttpServer::Connection {
    enum class State { head, body, chunkSize, chunkData, chunkDataEnd, trailers, answering };
    QByteArray buffer;
    qsizetype pos = 0;
    State state = State::head;
    Request request;
    // Bytes still to come of the body, or of the current chunk when the request is chunked.
    qint64 remaining = 0;
    bool requestOpen = false; // counted in m_inFlight
    bool closeWanted = false;
    int served = 0; // requests completed on this connection
};

QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

TestHttpServer::Answer TestHttpServer::Answer::xml(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8")));
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::plain(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::dropConnection(int delayMs)
{
    Answer a;
    a.drop = true;
    a.delayMs = delayMs;
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::rawBytes(const QByteArray &bytes)
{
    Answer a;
    a.raw = bytes;
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::trickle(const QByteArray &bytes, int pieceBytes, int intervalMs,
                                                       bool repeat)
{
    Answer a = rawBytes(bytes);
    a.rawPieceBytes = pieceBytes;
    a.rawIntervalMs = intervalMs;
    a.rawRepeat = repeat;
    return a;
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer()
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Cutting the signals first keeps a closing socket from calling back into a server that is
        // being destroyed.
        it.key()->disconnect(this);
        delete it.value();
    }
    m_connections.clear();
}

bool TestHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpServer::setDefaultAnswer(const Answer &answer)
{
    m_default = answer;
}

void TestHttpServer::enqueueAnswer(const Answer &answer)
{
    m_queue.push_back(answer);
}

void TestHttpServer::setAnswerFunction(std::function<Answer(const Request &)> choose)
{
    m_choose = std::move(choose);
}

void TestHttpServer::setRecordBodies(bool record)
{
    m_recordBodies = record;
}

void TestHttpServer::setDropAfterBodyBytes(qint64 bytes)
{
    m_dropAfterBodyBytes = bytes;
}

void TestHttpServer::setHoldAnswers(bool hold)
{
    m_hold = hold;
}

int TestHttpServer::heldCount() const
{
    return int(m_held.size());
}

int TestHttpServer::releaseHeld(int count)
{
    int released = 0;
    while (!m_held.isEmpty() && (count < 0 || released < count)) {
        Held held = m_held.takeFirst();
        // A client that went away while its answer was held is skipped and does not count as
        // released.
        if (!held.socket)
            continue;
        QTcpSocket *socket = held.socket;
        const Answer answer = held.answer;
        // The answer's delay starts at the release, not at the request's arrival. With the socket
        // as context, the timer does nothing once the socket is destroyed.
        QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { deliver(socket, answer); });
        ++released;
    }
    return released;
}

void TestHttpServer::resetCounters()
{
    // Requests still open stay counted, so the new maximum starts at their number and not at zero.
    m_maxInFlight = m_inFlight;
    m_connectionsSeen = 0;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs)
{
    // A real event loop: QTest::qWaitFor sleeps between rounds, which starves large transfers.
    if (requestCount() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The request is already in the list when this signal comes, so the count is current. The
    // local loop is the context, which ends the connection when this function returns.
    connect(this, &TestHttpServer::requestReceived, &loop, [&] {
        if (requestCount() >= count)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return requestCount() >= count;
}

void TestHttpServer::abortAllConnections()
{
    // Aborting a socket removes its entry from the hash at once through onDisconnected, so the
    // walk needs its own copy of the keys, and each key is checked again in case a slot removed it
    // meanwhile.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        if (m_connections.contains(socket))
            socket->abort();
    }
}

void TestHttpServer::setInFlight(int value)
{
    m_inFlight = value;
    m_maxInFlight = std::max(m_maxInFlight, value);
    Q_EMIT inFlightChanged(value);
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connectionsSeen;
        m_connections.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    }
}

void TestHttpServer::onDisconnected(QTcpSocket *socket)
{
    // Taking the entry out first makes a second call for the same socket harmless: it finds null
    // and returns.
    Connection *c = m_connections.take(socket);
    if (!c)
        return;
    // The client left before its answer, so finishOne did not count this request down and it has
    // to happen here.
    if (c->requestOpen)
        setInFlight(m_inFlight - 1);
    delete c;
    // This runs inside the socket's own signal, so the socket may not be deleted until control is
    // back in the event loop.
    socket->deleteLater();
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    if (!c)
        return;
    c->buffer.append(socket->readAll());
    process(socket);
}

void TestHttpServer::process(QTcpSocket *socket)
{
    using State = Connection::State;
    for (;;) {
        // Looked up afresh each round, because completing a request emits signals whose slots may
        // close the connection. While an answer is due, bytes of a following request stay in the
        // buffer until deliver restarts this loop.
        Connection *c = m_connections.value(socket);
        if (!c || c->state == State::answering)
            return;
        if (c->state == State::head) {
            if (!parseHead(*c))
                return;
            c->requestOpen = true;
            setInFlight(m_inFlight + 1);
            if (c->request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            continue;
        }
        if (!readBody(*c, socket))
            return; // needs more bytes, or the connection was dropped
        requestComplete(socket);
    }
}

bool TestHttpServer::parseHead(Connection &c)
{
    // An incomplete head consumes nothing, so the next read searches again from the same position.
    const qsizetype end = c.buffer.indexOf("\r\n\r\n", c.pos);
    if (end < 0)
        return false;
    Request r;
    r.rawHead = c.buffer.mid(c.pos, end + 4 - c.pos);
    const QList<QByteArray> lines = c.buffer.mid(c.pos, end - c.pos).split('\n');
    c.pos = end + 4;
    compact(c.buffer, c.pos);
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Splitting at the line feed leaves the carriage return at the end of each line.
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            r.requestLine = line;
            const QList<QByteArray> parts = line.split(' ');
            r.method = parts.value(0);
            r.target = parts.value(1);
            r.version = parts.value(2);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is left out of the headers but
        // remains in rawHead.
        if (colon > 0)
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Chunked framing wins: Content-Length is not looked at when both are sent.
    r.chunked = r.header("Transfer-Encoding").toLower().contains("chunked");
    // HTTP/1.0 closes unless the client asks for keep-alive; other versions stay open unless it
    // asks for close.
    c.closeWanted = r.header("Connection").compare("close", Qt::CaseInsensitive) == 0 ||
                    (r.version == "HTTP/1.0" && r.header("Connection").compare("keep-alive", Qt::CaseInsensitive) != 0);
    if (r.chunked) {
        c.state = Connection::State::chunkSize;
    } else {
        // A missing or unreadable length gives 0, so the request is complete without a body.
        c.remaining = r.header("Content-Length").toLongLong();
        c.state = Connection::State::body;
    }
    c.request = std::move(r);
    return true;
}

// Consumes body bytes; true once the whole body has arrived.
bool TestHttpServer::readBody(Connection &c, QTcpSocket *socket)
{
    using State = Connection::State;
    // Takes what is there, up to wanted: with 500 wanted and 200 buffered it consumes 200 and
    // leaves 300 for later reads. The size is counted even when the bytes are not kept.
    auto take = [&](qint64 wanted) -> qint64 {
        const qint64 n = std::min<qint64>(wanted, c.buffer.size() - c.pos);
        if (m_recordBodies)
            c.request.body.append(c.buffer.constData() + c.pos, n);
        c.request.bodySize += n;
        c.pos += n;
        return n;
    };
    for (;;) {
        switch (c.state) {
        case State::body:
            c.remaining -= take(c.remaining);
            compact(c.buffer, c.pos);
            // With a limit of 100, a 150-byte body is cut when its first 100 bytes are in, and a
            // 101-byte body is cut even if it arrives in one read. A body of exactly 100 bytes
            // passes.
            if (m_dropAfterBodyBytes >= 0 && c.request.bodySize >= m_dropAfterBodyBytes &&
                (c.remaining > 0 || c.request.bodySize > m_dropAfterBodyBytes)) {
                // The abort runs onDisconnected, which deletes c, so nothing may touch c after it;
                // the same holds for the aborts below.
                socket->abort();
                return false;
            }
            if (c.remaining > 0)
                return false;
            return true;
        case State::chunkSize: {
            const qsizetype eol = c.buffer.indexOf("\r\n", c.pos);
            if (eol < 0)
                return false;
            QByteArray sizeText = c.buffer.mid(c.pos, eol - c.pos);
            // A chunk extension after the semicolon is dropped, and the rest is read as
            // hexadecimal: "1a;x=1" means 26 bytes.
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            c.remaining = sizeText.trimmed().toLongLong(&ok, 16);
            c.pos = eol + 2;
            if (!ok || c.remaining < 0) {
                socket->abort();
                return false;
            }
            // A chunk of size zero ends the data, and only trailer lines can follow.
            c.state = c.remaining == 0 ? State::trailers : State::chunkData;
            break;
        }
        case State::chunkData:
            c.remaining -= take(c.remaining);
            compact(c.buffer, c.pos);
            // The total length of a chunked body is not known in advance, so only going past the
            // limit counts: at 100, the 101st byte aborts.
            if (m_dropAfterBodyBytes >= 0 && c.request.bodySize > m_dropAfterBodyBytes) {
                socket->abort();
                return false;
            }
            if (c.remaining > 0)
                return false;
            c.state = State::chunkDataEnd;
            break;
        case State::chunkDataEnd:
            // The line end after a chunk's data is not part of the body; both bytes must be there
            // before they are skipped.
            if (c.buffer.size() - c.pos < 2)
                return false;
            c.pos += 2;
            c.state = State::chunkSize;
            break;
        case State::trailers: {
            const qsizetype eol = c.buffer.indexOf("\r\n", c.pos);
            if (eol < 0)
                return false;
            // An empty line closes the request. Trailer lines before it are consumed without being
            // recorded.
            const bool last = eol == c.pos;
            c.pos = eol + 2;
            compact(c.buffer, c.pos);
            if (last)
                return true;
            break;
        }
        default:
            return false;
        }
    }
}

void TestHttpServer::requestComplete(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    // Set before any signal or answer function runs, so bytes arriving meanwhile are only
    // buffered.
    c->state = Connection::State::answering;
    c->request.onConnection = c->served++;
    // The request is recorded before its answer is chosen, so an answer function that asks for
    // requestCount() has this one included.
    m_requests.append(c->request);
    const Answer answer = chooseAnswer(c->request);
    Q_EMIT requestReceived(int(m_requests.size()) - 1);
    // A slot of requestReceived may have aborted this connection, which leaves c dangling and
    // nobody to answer.
    if (!m_connections.contains(socket))
        return;
    if (m_hold) {
        m_held.append({socket, answer});
        return;
    }
    // Even a delay of 0 goes through the event loop, so an answer is not written from inside the
    // parser.
    QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { deliver(socket, answer); });
}

TestHttpServer::Answer TestHttpServer::chooseAnswer(const Request &request)
{
    // While a function is set, queued answers are not used up.
    if (m_choose)
        return m_choose(request);
    if (!m_queue.empty()) {
        Answer a = m_queue.front();
        m_queue.pop_front();
        return a;
    }
    return m_default;
}

void TestHttpServer::finishOne(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    // The flag makes the count go down once per request, whether the answer or the disconnect
    // comes first.
    if (!c || !c->requestOpen)
        return;
    c->requestOpen = false;
    setInFlight(m_inFlight - 1);
}

void TestHttpServer::deliver(QTcpSocket *socket, const Answer &answer)
{
    Connection *c = m_connections.value(socket);
    if (!c)
        return;
    // Counted down before anything is written or aborted, so a client that has its answer no
    // longer shows as in flight, and onDisconnected does not count the request again.
    finishOne(socket);
    if (answer.drop) {
        socket->abort();
        return;
    }
    // An empty raw answer does not count as raw and gets the normal status line and headers.
    if (!answer.raw.isEmpty()) {
        deliverRaw(socket, answer);
        return;
    }
    const bool close = answer.closeAfter || c->closeWanted;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                     (answer.reason.isEmpty() ? reasonPhrase(answer.status) : answer.reason) +
                     "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += answer.body;
    socket->write(out);
    if (close) {
        // Pending bytes are still sent before the socket closes. The state stays at answering, so
        // further input is not parsed.
        socket->disconnectFromHost();
        return;
    }
    c->request = Request();
    c->state = Connection::State::head;
    // The next request may already lie in the buffer, and no further readyRead would announce it,
    // so parsing is started again from the event loop.
    QTimer::singleShot(0, socket, [this, socket] { process(socket); });
}

void TestHttpServer::deliverRaw(QTcpSocket *socket, const Answer &answer)
{
    if (answer.rawPieceBytes <= 0) {
        socket->write(answer.raw);
        socket->disconnectFromHost();
        return;
    }
    // A child of the socket, so the pieces stop when the client goes.
    auto *timer = new QTimer(socket);
    auto at = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, answer, at] {
        // With 10 bytes in pieces of 4, the ticks send 4, 4 and 2 and leave the offset at 12; the
        // next tick then closes the connection, or starts again from the first byte when
        // repeating. The offset is shared so that it survives between ticks.
        if (*at >= answer.raw.size()) {
            if (!answer.rawRepeat) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            *at = 0;
        }
        socket->write(answer.raw.mid(*at, answer.rawPieceBytes));
        *at += answer.rawPieceBytes;
    });
    timer->start(answer.rawIntervalMs);
}
