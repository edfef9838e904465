/*
 * Carries one GET through lookup, connection, optional TLS, sending and collecting, driven by the
 * event loop. start arms the deadline and queues the lookup, addressesFound stores the candidates,
 * and connectNext tries them on raw non-blocking sockets until connected hands one to a Qt socket.
 * Outcomes meet in finish, where m_once lets only the first through, so the deadline can cut in at
 * any stage. The object must live on the heap because finish schedules its deletion.
 */
#include "HTTPProbeCall.h"

#include "AddressLookup.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// A null m_context can mean that none was given or that it has since been destroyed; m_hasContext
// tells the two apart. The clock starts here, so the reported time includes the lookup.
HTTPProbeCall::HTTPProbeCall(Request request, QObject *context, HTTPProbe::Completion completion)
    : m_request(std::move(request))
    , m_hasContext(context != nullptr)
    , m_context(context)
    , m_completion(std::move(completion))
{
    m_clock.start();
    m_deadline.setSingleShot(true);
    // The default coarse timer may be off by about five percent.
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        HTTPProbe::Result result;
        result.error = HTTPProbe::timeoutText(m_request.timeout);
        finish(result);
    });
}

HTTPProbeCall::~HTTPProbeCall()
{
    // Closes a descriptor no Qt socket has taken over yet; after finish there is nothing left to
    // close.
    closePending();
}

void HTTPProbeCall::start()
{
    // Rounding up keeps the deadline from falling short of the request: 2.5 s gives 2500 ms and
    // 0.0004 s gives 1 ms. The clamp keeps the value within what an int holds.
    m_deadline.start(int(std::clamp(std::ceil(m_request.timeout * 1000.0), 0.0, 2147483647.0)));
    // Everything else waits for the event loop, so the caller always gets its result later.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A host that is already an address skips the resolver and its thread.
            const QHostAddress literal(m_request.host);
            if (!literal.isNull()) {
                addressesFound({literal.toString()}, QString());
                return;
            }
            // The resolver cannot be interrupted: it runs on a thread of its own, and an answer
            // after the deadline finds the call gone.
            QPointer<HTTPProbeCall> self(this);
            // The host is copied because the call may be deleted while the lookup still runs. The
            // thread only carries self along; it is tested in the lambda queued to the application
            // object.
            std::thread([self, host = m_request.host] {
                const AddressLookup::Outcome outcome = AddressLookup::lookUp(host);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, outcome] {
                        if (self)
                            self->addressesFound(outcome.addresses, outcome.error);
                    },
                    Qt::QueuedConnection);
            }).detach();
        },
        Qt::QueuedConnection);
}

void HTTPProbeCall::addressesFound(const QStringList &addresses, const QString &error)
{
    if (addresses.isEmpty()) {
        HTTPProbe::Result result;
        result.error = error;
        finish(result);
        return;
    }
    m_addresses = addresses;
    m_nextAddress = 0;
    connectNext();
}

void HTTPProbeCall::connectNext()
{
    // Each address of the lookup in turn; the last failure is the one reported.
    while (m_nextAddress < m_addresses.size()) {
        // The index moves on before the attempt, so when connectWritable reports a failure and
        // calls connectNext again, the following address is tried.
        const QHostAddress address(m_addresses.at(m_nextAddress++));
        sockaddr_storage storage;
        std::memset(&storage, 0, sizeof storage);
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *in = reinterpret_cast<sockaddr_in *>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(m_request.port);
            // toIPv4Address returns host byte order, while the socket structure wants network
            // order.
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_request.port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bytes.c, 16);
            // A link-local address such as fe80::1%eth0 is ambiguous without its interface, which
            // the kernel expects as an index.
            if (!address.scopeId().isEmpty())
                in6->sin6_scope_id = ::if_nametoindex(address.scopeId().toUtf8().constData());
            length = sizeof(sockaddr_in6);
        }
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_lastError = systemError(errno);
            continue;
        }
        if (m_request.interfaceName) {
            const QByteArray name = m_request.interfaceName->toUtf8();
            // The binding has to precede connect to affect the route. A failure here ends the
            // whole call instead of moving to the next address.
            if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0) {
                // Never an unbound connection in place of the required interface.
                const int code = errno;
                ::close(fd);
                HTTPProbe::Result result;
                // Uses the saved code, since close may have overwritten errno.
                result.error = systemError(code);
                finish(result);
                return;
            }
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&storage), length) == 0) {
            connected(fd);
            return;
        }
        // The attempt goes on in the kernel; m_pendingFd owns the descriptor until connectWritable
        // or closePending takes it.
        if (errno == EINPROGRESS) {
            m_pendingFd = fd;
            m_connectNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(m_connectNotifier, &QSocketNotifier::activated, this, &HTTPProbeCall::connectWritable);
            return;
        }
        m_lastError = systemError(errno);
        ::close(fd);
    }
    HTTPProbe::Result result;
    result.error = m_lastError;
    finish(result);
}

void HTTPProbeCall::connectWritable()
{
    const int fd = m_pendingFd;
    int code = 0;
    socklen_t size = sizeof code;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        code = errno;
    // The notifier must go before its descriptor is closed or handed on, and clearing m_pendingFd
    // keeps closePending from closing that descriptor again.
    delete m_connectNotifier;
    m_connectNotifier = nullptr;
    m_pendingFd = -1;
    if (code == 0) {
        connected(fd);
        return;
    }
    ::close(fd);
    m_lastError = systemError(code);
    connectNext();
}

void HTTPProbeCall::connected(int fd)
{
    if (m_request.tls) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &HTTPProbeCall::sendRequest);
    } else {
        m_socket = new QTcpSocket(this);
    }
    // Qt holds at most this much unread data; the rest waits until readChunks makes room.
    m_socket->setReadBufferSize(HTTPProbe::chunkSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &HTTPProbeCall::readChunks);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { endOfStream(std::nullopt); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Before the request is sent, an error such as a failed TLS handshake is itself the
        // result. Afterwards the bytes collected so far may still form a reply, so they are
        // parsed.
        if (!m_requestSent) {
            HTTPProbe::Result result;
            result.error = m_socket->errorString();
            finish(result);
        } else if (error == QAbstractSocket::RemoteHostClosedError) {
            endOfStream(std::nullopt);
        } else {
            endOfStream(m_socket->errorString());
        }
    });
    // On success the Qt socket owns the descriptor and closes it; only a failure leaves that to
    // this method.
    if (!m_socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState)) {
        ::close(fd);
        HTTPProbe::Result result;
        result.error = m_socket->errorString();
        finish(result);
        return;
    }
    if (m_request.tls) {
        auto *socket = static_cast<QSslSocket *>(m_socket);
        // Qt 6.4 matches an address as peer name against the certificate's IP entries itself.
        socket->setPeerVerifyName(m_request.host);
        socket->startClientEncryption();
    } else {
        sendRequest();
    }
}

void HTTPProbeCall::sendRequest()
{
    // Set before writing, because readChunks ignores data and the error handler skips parsing
    // while it is false.
    m_requestSent = true;
    m_socket->write(HTTPProbe::requestBytes(m_request.host, m_request.port, m_request.tls, m_request.path));
    // Bytes may already wait (a peer that answers before it reads).
    readChunks();
}

void HTTPProbeCall::readChunks()
{
    if (!m_requestSent || m_once->isDone())
        return;
    while (m_socket->bytesAvailable() > 0) {
        m_data += m_socket->read(HTTPProbe::chunkSize);
        // Checked after appending, so m_data can pass the limit by up to one chunk. Reading then
        // stops and the part received is parsed.
        if (m_data.size() > HTTPProbe::collectLimit) {
            endOfStream(std::nullopt);
            return;
        }
    }
}

void HTTPProbeCall::endOfStream(const std::optional<QString> &receiveError)
{
    if (m_once->isDone())
        return;
    // Picks up bytes still buffered when the peer closed, unless the limit has already been
    // passed.
    while (m_data.size() <= HTTPProbe::collectLimit && m_socket && m_socket->bytesAvailable() > 0)
        m_data += m_socket->read(HTTPProbe::chunkSize);
    finish(HTTPProbe::parseReply(m_data, receiveError));
}

void HTTPProbeCall::closePending()
{
    delete m_connectNotifier;
    m_connectNotifier = nullptr;
    if (m_pendingFd >= 0)
        ::close(m_pendingFd);
    m_pendingFd = -1;
}

void HTTPProbeCall::finish(HTTPProbe::Result result)
{
    // The deadline, a socket error and the end of the stream can all arrive here; later ones
    // change nothing.
    if (!m_once->claim())
        return;
    m_deadline.stop();
    closePending();
    if (m_socket) {
        // Disconnecting first keeps the signals abort may emit from re-entering this object.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    result.ms = m_clock.elapsed();
    if (!m_hasContext || m_context)
        m_completion(result);
    // Deletion is deferred because finish may be running inside a slot called by the timer or
    // socket this object owns.
    deleteLater();
}
