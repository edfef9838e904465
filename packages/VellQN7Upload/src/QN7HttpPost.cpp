/*
 * Sends one file as the body of an HTTP POST and collects the answer, driven entirely by socket
 * and timer signals. start() opens the file and the connection, onConnected() writes the head, and
 * pump() then feeds body pieces, refilled from onBytesWritten(). Incoming bytes gather in m_in,
 * where parseAnswer() consumes them phase by phase and can resume after any partial read. Success,
 * failure, timeout and abort all end in done(), which acts once and lets finished() follow from
 * the event loop.
 */
#include "QN7HttpPost.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

constexpr qint64 pieceSize = 1024 * 1024;
// Enough queued in the socket to keep the link busy between two event-loop rounds.
constexpr qint64 socketFill = 4 * pieceSize;
constexpr qint64 maxHeadBytes = 64 * 1024;

} // namespace

QN7HttpPost::QN7HttpPost(const QUrl &url, const QByteArray &contentType, const QString &bodyPath,
                         int idleTimeoutMs, qint64 maxAnswerBytes, QObject *parent)
    : QObject(parent), m_url(url), m_contentType(contentType), m_body(bodyPath),
      m_idleTimeoutMs(idleTimeoutMs), m_maxAnswerBytes(maxAnswerBytes)
{
    // Members are children so that they follow the post onto its transfer thread.
    m_idle.setParent(this);
    // A member's own destructor runs before QObject's and takes it out of the child list, so the
    // parent never tries to delete it.
    m_body.setParent(this);
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this,
            [this] { done(QStringLiteral("The request timed out."), true); });
}

QN7HttpPost::~QN7HttpPost()
{
    // Cut the signals first: abort() can emit some, and they must not reach an object that is
    // being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void QN7HttpPost::start()
{
    if (!m_body.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        done(m_body.errorString());
        return;
    }
    // The size is fixed here: Content-Length announces it and pump() never reads past it, even if
    // the file grows.
    m_total = m_body.size();
    const QString scheme = m_url.scheme().toLower();
    if (scheme == u"https") {
        auto *ssl = new QSslSocket(this);
        m_socket = ssl;
        connect(ssl, &QSslSocket::encrypted, this, &QN7HttpPost::onConnected);
        ssl->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
    } else if (scheme == u"http") {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &QN7HttpPost::onConnected);
        m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
    } else {
        done(QStringLiteral("Protocol \"%1\" is unknown").arg(m_url.scheme()));
        return;
    }
    connect(m_socket, &QTcpSocket::bytesWritten, this, &QN7HttpPost::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &QN7HttpPost::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &QN7HttpPost::onSocketError);
    touch();
}

// Does nothing once the post has finished, because done() ignores later calls.
void QN7HttpPost::abort(const QString &why)
{
    done(why);
}

// Restarts the idle countdown on each sign of life, so the limit applies to silence, not to the
// whole transfer. After done() the timer must stay stopped.
void QN7HttpPost::touch()
{
    if (!m_finished)
        m_idle.start(m_idleTimeoutMs);
}

void QN7HttpPost::onConnected()
{
    touch();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal needs brackets, or its colons would run into the port: ::1 with port 8080
    // becomes [::1]:8080.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = m_url.scheme().toLower() == u"https" ? 443 : 80;
    if (m_url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(m_url.port());
    const QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                            "\r\nContent-Type: " + m_contentType +
                            "\r\nContent-Length: " + QByteArray::number(m_total) +
                            "\r\nConnection: close\r\n\r\n";
    // Remembered so that onBytesWritten() can take the head out of the progress count.
    m_headSize = head.size();
    m_socket->write(head);
    pump();
}

// Tops the socket up to socketFill and returns; the next bytesWritten signal calls it again.
// Memory use therefore stays near 4 MiB however large the file is.
void QN7HttpPost::pump()
{
    if (m_finished || m_bodyError || m_phase == Phase::complete)
        return;
    auto buffered = [this] {
        qint64 n = m_socket->bytesToWrite();
        // With TLS, bytesToWrite() leaves out data already encrypted but not yet sent, so both
        // amounts are added.
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
            n += ssl->encryptedBytesToWrite();
        return n;
    };
    // With an empty buffer, a 10 MiB body queues four 1 MiB pieces, reaches the limit and waits
    // for the socket to drain.
    while (m_queued < m_total && buffered() < socketFill) {
        const QByteArray piece = m_body.read(std::min(pieceSize, m_total - m_queued));
        if (piece.isEmpty()) {
            // The body file is ours and complete: it cannot shrink unless something broke.
            m_bodyError = true;
            done(m_body.errorString().isEmpty() ? QStringLiteral("Body file ended early")
                                                : m_body.errorString());
            return;
        }
        m_socket->write(piece);
        m_queued += piece.size();
    }
}

void QN7HttpPost::onBytesWritten(qint64 bytes)
{
    touch();
    m_written += bytes;
    // The count includes the head: with a 200-byte head, 150 bytes written give 0 sent, and 1224
    // give 1024.
    const qint64 sent = std::clamp<qint64>(m_written - m_headSize, 0, m_total);
    emit uploadProgress(sent, m_total);
    // A receiver may have aborted the post during the signal; pump() checks m_finished for that.
    pump();
}

void QN7HttpPost::onReadyRead()
{
    touch();
    m_in += m_socket->readAll();
    if (parseAnswer(false))
        done();
}

void QN7HttpPost::onSocketError()
{
    if (m_finished)
        return;
    // Bytes that arrived together with the error may complete the answer, so they are parsed
    // before the error is reported.
    m_in += m_socket->readAll();
    // A close by the server is the regular end of an answer that gives no length; other errors do
    // not count as an end.
    const bool closed = m_socket->error() == QAbstractSocket::RemoteHostClosedError;
    if (parseAnswer(closed)) {
        done();
        return;
    }
    done(m_socket->errorString());
}

// True once a whole answer (or as much of it as is kept) has arrived.
bool QN7HttpPost::parseAnswer(bool atEof)
{
    // Each round handles one phase. Going round again means the phase used up its part; a return
    // means the answer ended, failed or needs more bytes.
    for (;;) {
        switch (m_phase) {
        case Phase::head: {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_in.size() > maxHeadBytes) {
                    done(QStringLiteral("Invalid HTTP response: header too long"));
                    // done() has already run here, so the caller's own done() after this return
                    // has no effect.
                    return false;
                }
                return false;
            }
            const QList<QByteArray> lines = m_in.left(end).split('\n');
            m_in.remove(0, end + 4);
            const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
            bool ok = false;
            // "HTTP/1.1 200 OK" splits into three parts, and the second gives 200.
            const int status = statusLine.value(1).toInt(&ok);
            if (!statusLine.value(0).startsWith("HTTP/") || !ok) {
                done(QStringLiteral("Invalid HTTP response"));
                return false;
            }
            // The phase is still head, so the next round looks for the final head in what is left
            // of m_in.
            if (status >= 100 && status < 200)
                continue; // an interim answer such as 100 Continue
            m_result.status = status;
            bool chunked = false;
            m_remaining = -1;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                    chunked = true;
                else if (name == "content-length")
                    m_remaining = value.toLongLong();
            }
            // These answers have no body; zero completes the body phase without waiting for a
            // close.
            if (status == 204 || status == 304)
                m_remaining = 0;
            // Chunked framing wins over Content-Length: the first chunk size overwrites
            // m_remaining.
            m_phase = chunked ? Phase::chunkSize : Phase::body;
            break;
        }
        case Phase::body: {
            const qint64 take = m_remaining < 0 ? m_in.size() : std::min<qint64>(m_remaining, m_in.size());
            const qint64 room = m_maxAnswerBytes - m_result.body.size();
            // What exceeds the limit is dropped but still consumed. With a limit of 10, 8 bytes
            // kept and 5 arriving, room is 2: two are kept, five removed, and the answer counts as
            // complete.
            m_result.body += m_in.left(std::min(take, std::max<qint64>(room, 0)));
            m_in.remove(0, take);
            if (m_remaining >= 0)
                m_remaining -= take;
            if (m_remaining == 0 || m_result.body.size() >= m_maxAnswerBytes) {
                m_phase = Phase::complete;
                return true;
            }
            return atEof;
        }
        case Phase::chunkSize: {
            const qsizetype eol = m_in.indexOf("\r\n");
            if (eol < 0)
                return atEof;
            QByteArray size = m_in.left(eol);
            // Extensions after the semicolon are ignored: "1a;x=y" is a chunk of 26 bytes.
            if (const qsizetype semi = size.indexOf(';'); semi >= 0)
                size.truncate(semi);
            bool ok = false;
            m_remaining = size.trimmed().toLongLong(&ok, 16);
            m_in.remove(0, eol + 2);
            if (!ok || m_remaining < 0)
                return atEof;
            // A chunk of size zero marks the end of the data; only trailer lines follow.
            m_phase = m_remaining == 0 ? Phase::trailers : Phase::chunkData;
            break;
        }
        case Phase::chunkData: {
            const qint64 take = std::min<qint64>(m_remaining, m_in.size());
            const qint64 room = m_maxAnswerBytes - m_result.body.size();
            m_result.body += m_in.left(std::min(take, std::max<qint64>(room, 0)));
            m_in.remove(0, take);
            m_remaining -= take;
            if (m_result.body.size() >= m_maxAnswerBytes) {
                m_phase = Phase::complete;
                return true;
            }
            if (m_remaining > 0)
                return atEof;
            m_phase = Phase::chunkEnd;
            break;
        }
        case Phase::chunkEnd:
            if (m_in.size() < 2)
                return atEof;
            // Removes the line break that closes the chunk's data, so that the next size line
            // starts at the front of m_in.
            m_in.remove(0, 2);
            m_phase = Phase::chunkSize;
            break;
        case Phase::trailers: {
            const qsizetype eol = m_in.indexOf("\r\n");
            if (eol < 0)
                return atEof;
            m_in.remove(0, eol + 2);
            // Trailer lines are thrown away one by one until an empty line ends the answer.
            if (eol == 0) {
                m_phase = Phase::complete;
                return true;
            }
            break;
        }
        case Phase::complete:
            return true;
        }
    }
}

void QN7HttpPost::done(const QString &errorText, bool timedOut)
{
    if (m_finished)
        return;
    m_finished = true;
    m_idle.stop();
    // A status that arrived counts even when the rest of the answer did not.
    if (!m_result.status) {
        m_result.errorText = errorText.isEmpty() ? QStringLiteral("Connection closed") : errorText;
        m_result.timedOut = timedOut;
    }
    if (m_socket) {
        // Disconnected before the abort so that closing the socket cannot call back into the
        // handlers.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_body.close();
    // Queued, so finished() is never emitted from inside start(), abort() or a socket handler, and
    // receivers can connect even after a start() that failed at once.
    QMetaObject::invokeMethod(this, &QN7HttpPost::finished, Qt::QueuedConnection);
}
