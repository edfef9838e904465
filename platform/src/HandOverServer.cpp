#include "HandOverServer.h"

#include "FilePathBytes.h"
#include "GuardText.h"
#include "LogText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// After accept failed for want of a descriptor (or memory), the next try: the backlog keeps the
// launches waiting meanwhile, and a launch waits five seconds for its answer.
constexpr int acceptRetryMs = 250;
// Lines of one kind are said together, at most one a second, so that a process that floods the
// socket cannot flood the log.
constexpr int reportMs = 1000;
// Connections taken in one pass of the event loop: what they send is read before more are taken.
constexpr int acceptsPerPass = 16;
// What a refused connection may still send, read a piece at a time and dropped.
constexpr qint64 drainBytes = qint64(64) << 10;
// How many of the named relative paths a line shows, and how much of an odd answer.
constexpr int shownNames = 5;
constexpr int shownAnswer = 40;

QString escapedSample(QStringList names)
{
    const qsizetype total = names.size();
    for (QString &name : names)
        name = escapeLogText(name);
    QString text = names.mid(0, shownNames).join(QStringLiteral(", "));
    if (total > shownNames)
        text += QStringLiteral(" and %1 more").arg(total - shownNames);
    return text;
}

} // namespace

struct HandOverServer::Connection : QObject {
    enum class State { request, awaitingGo, draining, done };
    QLocalSocket *socket = nullptr;
    QTimer deadline;
    State state = State::request;
    qint64 pid = 0;
    qint64 pooled = 0; // what it holds of the shared pool
    QByteArrayList files;
    bool show = false;
    bool gone = false;
};

HandOverServer::HandOverServer(std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , m_log(std::move(log))
{
}

HandOverServer::~HandOverServer()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

void HandOverServer::say(const QString &line) const
{
    if (m_log)
        m_log(GuardText::line(line));
}

QString HandOverServer::listen(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return QStringLiteral("the path is too long for a socket");
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return GuardText::systemError(errno);
    // Holding the lock, any socket file left here belongs to a copy that is gone.
    ::unlink(name.constData());
    // The folder is the user's own already; the socket is too, from the moment it exists.
    const mode_t mask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(mask);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        const int err = bound ? errno : bindError;
        ::close(fd);
        if (bound)
            ::unlink(name.constData());
        return GuardText::systemError(err);
    }
    m_fd = fd;
    m_path = path;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HandOverServer::acceptPending);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(acceptRetryMs);
    connect(m_retry, &QTimer::timeout, this, &HandOverServer::retryAccept);
    return {};
}

void HandOverServer::stop()
{
    if (m_fd >= 0) {
        m_notifier->setEnabled(false);
        m_retry->stop();
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
        m_fd = -1;
    }
    for (QObject *child : children()) {
        auto *connection = dynamic_cast<Connection *>(child);
        if (!connection || connection->gone)
            continue;
        if (connection->state == Connection::State::awaitingGo)
            say(QStringLiteral("a later launch's hand-over came as the program quit; its %1 file(s) are not added")
                    .arg(connection->files.size()));
        connection->state = Connection::State::done;
        finish(connection, true);
    }
}

void HandOverServer::acceptPending()
{
    for (int taken = 0; taken < acceptsPerPass; ++taken) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int err = errno;
            if (err == EINTR || err == ECONNABORTED)
                continue;
            if (err == EAGAIN || err == EWOULDBLOCK)
                return;
            // Out of descriptors (or memory): the connection stays in the backlog, and the
            // notifier would fire again at once, so the next try waits a moment. Said once for as
            // long as it lasts.
            if (!m_acceptFailing)
                say(QStringLiteral("cannot take a connection on the hand-over socket: %1; still listening, "
                                   "trying again")
                        .arg(GuardText::systemError(err)));
            m_acceptFailing = true;
            m_notifier->setEnabled(false);
            m_retry->start();
            return;
        }
        m_acceptFailing = false;
        qint64 pid = 0;
        if (!fromThisUser(fd, &pid) || distrusted(pid)) {
            ::close(fd);
            continue;
        }
        if (m_connections.size() >= maxConnections)
            makeRoom();
        auto *connection = new Connection;
        connection->setParent(this);
        connection->pid = pid;
        connection->socket = new QLocalSocket(connection);
        if (!connection->socket->setSocketDescriptor(qintptr(fd), QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            delete connection;
            continue;
        }
        // A request past the limit then stops filling the buffer and is refused; the buffer grows
        // only with what arrives.
        connection->socket->setReadBufferSize(maxRequestBytes + 1);
        m_connections.append(connection);
        connection->deadline.setSingleShot(true);
        connect(&connection->deadline, &QTimer::timeout, connection, [this, connection] { timedOut(connection); });
        connection->deadline.start(requestWaitMs);
        connect(connection->socket, &QLocalSocket::readyRead, connection, [this, connection] { read(connection); });
        connect(connection->socket, &QLocalSocket::disconnected, connection,
                [this, connection] { closed(connection); });
        if (connection->socket->bytesAvailable() > 0)
            read(connection);
    }
}

bool HandOverServer::fromThisUser(int fd, qint64 *pid)
{
    // The folder is this user's alone, but a socket is reached by whoever can name it (root, or a
    // process given the path through /proc): only this user's processes hand over.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid()) {
        *pid = peer.pid;
        return true;
    }
    report(QStringLiteral("connections from other users"),
           QStringLiteral("refused a connection to the hand-over socket from another user (uid %1)").arg(peer.uid));
    return false;
}

void HandOverServer::distrust(const Connection *connection)
{
    if (connection->pid <= 0)
        return;
    if (!m_clock.isValid())
        m_clock.start();
    // Kept small: the processes that are gone are forgotten.
    if (m_distrusted.size() >= maxConnections) {
        const qint64 now = m_clock.elapsed();
        m_distrusted.removeIf([now](const auto &entry) { return entry.value() <= now; });
    }
    m_distrusted.insert(connection->pid, m_clock.elapsed() + reportMs);
}

bool HandOverServer::distrusted(qint64 pid)
{
    const auto found = m_distrusted.find(pid);
    if (found == m_distrusted.end())
        return false;
    if (found.value() <= m_clock.elapsed()) {
        m_distrusted.erase(found);
        return false;
    }
    // For as long as it goes on.
    found.value() = m_clock.elapsed() + reportMs;
    count(QStringLiteral("closed %1 connection(s) unread from a process that had just sent the hand-over socket "
                         "no request"));
    return true;
}

void HandOverServer::makeRoom()
{
    // The oldest that has not sent its whole request: a launch sends it at once, so this is one
    // that idles; else the oldest of all.
    Connection *oldest = nullptr;
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->gone)
            continue;
        if (!oldest)
            oldest = connection;
        if (connection->state == Connection::State::request) {
            oldest = connection;
            break;
        }
    }
    if (!oldest)
        return;
    distrust(oldest);
    if (oldest->state == Connection::State::awaitingGo)
        count(QStringLiteral("closed %1 unconfirmed hand-over(s) to make room for new connections; their files are "
                             "not added"));
    else
        count(QStringLiteral("closed %1 connection(s) to the hand-over socket that had sent no whole request, to make "
                             "room for new ones"));
    oldest->state = Connection::State::done;
    finish(oldest, true);
}

void HandOverServer::retryAccept()
{
    m_notifier->setEnabled(true);
    acceptPending();
}

void HandOverServer::read(Connection *connection)
{
    QLocalSocket *socket = connection->socket;
    if (connection->state == Connection::State::draining) {
        // Read through, not skipped in the buffer: reading is what lets the socket read on.
        (void)socket->readAll();
        return;
    }
    while (!connection->gone && socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        switch (connection->state) {
        case Connection::State::request:
            readRequest(connection, line);
            break;
        case Connection::State::awaitingGo:
            readConfirmation(connection, line);
            break;
        case Connection::State::draining:
        case Connection::State::done:
            return;
        }
    }
    if (connection->gone || connection->state != Connection::State::request) {
        account(connection, 0);
        return;
    }
    const qint64 held = socket->bytesAvailable();
    if (held > maxRequestBytes) {
        distrust(connection);
        report(QStringLiteral("hand-over requests larger than the limit"),
               QStringLiteral("refused a hand-over request larger than %1 MiB").arg(maxRequestBytes >> 20));
        refuse(connection, QByteArrayLiteral("the request is larger than ") +
                               QByteArray::number(maxRequestBytes >> 20) + QByteArrayLiteral(" MiB"));
        return;
    }
    if (!account(connection, held)) {
        report(
            QStringLiteral("hand-over requests refused while too much was being handed over"),
            QStringLiteral("refused a hand-over request: other connections hold %1 MiB already").arg(poolBytes >> 20));
        refuse(connection, QByteArrayLiteral("too much is being handed over at once; try again"));
    }
}

bool HandOverServer::account(Connection *connection, qint64 held)
{
    const qint64 pooled = qMax<qint64>(0, held - ownBytes);
    m_pooled += pooled - connection->pooled;
    connection->pooled = pooled;
    return m_pooled <= poolBytes;
}

void HandOverServer::refuse(Connection *connection, const QByteArray &reason)
{
    account(connection, 0);
    connection->state = Connection::State::draining;
    QLocalSocket *socket = connection->socket;
    socket->setReadBufferSize(drainBytes);
    (void)socket->readAll();
    socket->write(QByteArray(refusal) + reason + '\n');
    socket->flush();
    // Bounded like any other: one that sends on and on is closed at the deadline.
    connection->deadline.start(requestWaitMs);
}

void HandOverServer::readRequest(Connection *connection, const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // The fault's kind, and its detail.
    QString fault, detail;
    if (error.error != QJsonParseError::NoError) {
        fault = QStringLiteral("not JSON");
        detail = QStringLiteral(" (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
    } else if (!document.isObject()) {
        fault = QStringLiteral("not a JSON object");
    }
    const QJsonObject request = document.object();
    const QJsonValue files = request.value(QLatin1StringView("files"));
    if (fault.isEmpty() && !files.isUndefined() && !files.isArray())
        fault = QStringLiteral("its files are not a list");
    const QJsonValue rawFiles = request.value(QLatin1StringView("rawFiles"));
    if (fault.isEmpty() && !rawFiles.isUndefined() && !rawFiles.isArray())
        fault = QStringLiteral("its files are not a list");
    QStringList relative;
    qsizetype empty = 0;
    const auto take = [&](const QByteArray &path) {
        if (path.startsWith('/'))
            connection->files << path;
        else if (path.isEmpty())
            ++empty;
        else
            relative << FilePathBytes::logText(path);
    };
    for (const QJsonValue &file : files.toArray()) {
        if (!fault.isEmpty())
            break;
        if (!file.isString())
            fault = QStringLiteral("its files are not all paths");
        else
            take(QFile::encodeName(file.toString()));
    }
    // Names that are not UTF-8 come as their bytes.
    for (const QJsonValue &file : rawFiles.toArray()) {
        if (!fault.isEmpty())
            break;
        const auto decoded =
            QByteArray::fromBase64Encoding(file.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!file.isString() || !decoded || decoded.decoded.contains('\0'))
            fault = QStringLiteral("its files are not all paths");
        else
            take(decoded.decoded);
    }
    if (!fault.isEmpty()) {
        distrust(connection);
        const QString kind = QStringLiteral("ignored a hand-over request: %1").arg(fault);
        report(kind, kind + detail);
        connection->state = Connection::State::done;
        finish(connection, true);
        return;
    }
    // A later launch makes every path absolute; a relative one cannot say where it is.
    if (!relative.isEmpty())
        report(QStringLiteral("hand-overs that named relative paths"),
               QStringLiteral("a hand-over named %1 relative path(s), not added: %2")
                   .arg(relative.size())
                   .arg(escapedSample(relative)));
    if (empty > 0)
        report(QStringLiteral("hand-overs that named empty paths"),
               QStringLiteral("a hand-over named %1 empty path(s), not added").arg(empty));
    connection->show = request.value(QLatin1StringView("show")).toBool();
    // A launch that confirms takes its request back when the answer came too late for it (this
    // copy was stalled past its wait, and it has told the person it could not hand over): the
    // request counts only once the launch says "go" after the answer. A launch of an older build
    // never confirms, and its request counts at once. Decided before answering, as a launch that
    // is gone ends the connection while the answer is written.
    const bool confirms = request.value(QLatin1StringView("confirm")).toBool();
    connection->state = confirms ? Connection::State::awaitingGo : Connection::State::done;
    if (confirms)
        connection->deadline.start(requestWaitMs);
    connection->socket->write("ok\n");
    connection->socket->flush();
    if (connection->gone || confirms)
        return;
    Q_EMIT received(connection->files, connection->show);
    finish(connection, false);
}

void HandOverServer::readConfirmation(Connection *connection, const QByteArray &line)
{
    connection->state = Connection::State::done;
    const QByteArray answer = line.trimmed();
    if (answer == "go") {
        Q_EMIT received(connection->files, connection->show);
        // The launch leaves quietly only on this word: the files are in the program's hands.
        if (!connection->gone) {
            connection->socket->write("took " + QByteArray::number(connection->files.size()) + '\n');
            connection->socket->flush();
        }
        finish(connection, false);
        return;
    }
    report(QStringLiteral("later launches that answered other than “go”"),
           QStringLiteral("a later launch answered “%1” instead of “go”; its %2 file(s) are not added")
               .arg(escapeLogText(QString::fromUtf8(answer.left(shownAnswer))))
               .arg(connection->files.size()));
    finish(connection, true);
}

void HandOverServer::timedOut(Connection *connection)
{
    if (connection->gone)
        return;
    const bool late = connection->state == Connection::State::awaitingGo;
    if (late) {
        report(QStringLiteral("hand-overs neither confirmed nor withdrawn"),
               QStringLiteral("a later launch neither confirmed nor withdrew its hand-over within %1 s; its %2 "
                              "file(s) are not added")
                   .arg(requestWaitMs / 1000)
                   .arg(connection->files.size()));
        // A launch that goes on after this reads the refusal, and tells the person.
        connection->socket->write("late\n");
        connection->socket->flush();
    } else if (connection->state == Connection::State::request) {
        distrust(connection);
        count(QStringLiteral("closed %2 connection(s) to the hand-over socket that sent no request within %1 s")
                  .arg(requestWaitMs / 1000));
    }
    connection->state = Connection::State::done;
    finish(connection, !late);
}

void HandOverServer::report(const QString &kind, const QString &line)
{
    Tally &tally = m_reported[kind];
    if (tally.open) {
        ++tally.count;
        return;
    }
    say(line);
    tally.open = true;
    QTimer::singleShot(reportMs, this, [this, kind] { endReportSecond(kind); });
}

void HandOverServer::endReportSecond(const QString &kind)
{
    // After each second with more of the kind, one line says how many; a quiet second ends it.
    Tally &tally = m_reported[kind];
    if (tally.count == 0) {
        m_reported.remove(kind);
        return;
    }
    say(QStringLiteral("%1 more in the last second: %2").arg(tally.count).arg(kind));
    tally.count = 0;
    QTimer::singleShot(reportMs, this, [this, kind] { endReportSecond(kind); });
}

void HandOverServer::count(const QString &line)
{
    Tally &tally = m_counted[line];
    if (tally.count++ > 0)
        return;
    QTimer::singleShot(reportMs, this, [this, line] { say(line.arg(m_counted.take(line).count)); });
}

void HandOverServer::finish(Connection *connection, bool abort)
{
    if (connection->gone)
        return;
    connection->deadline.stop();
    QLocalSocket *socket = connection->socket;
    // One request and, when asked, its "go": anything after them is not read.
    if (!abort && socket->bytesAvailable() > 0)
        report(QStringLiteral("second requests on one connection"),
               QStringLiteral("ignored a second request on one connection to the hand-over socket"));
    if (abort)
        socket->abort();
    else
        socket->disconnectFromServer();
    // An abort, or a peer gone already, ends the connection without the signal.
    if (socket->state() == QLocalSocket::UnconnectedState)
        closed(connection);
}

void HandOverServer::closed(Connection *connection)
{
    if (connection->gone)
        return;
    // What the launch wrote before it closed is still to be read.
    if (connection->state != Connection::State::done)
        read(connection);
    if (connection->gone)
        return;
    if (connection->state == Connection::State::awaitingGo) {
        report(QStringLiteral("later launches that gave up before their hand-over was taken"),
               QStringLiteral("a later launch gave up waiting before its hand-over was taken; its %1 file(s) are "
                              "not added")
                   .arg(connection->files.size()));
    } else if (connection->state == Connection::State::request && connection->socket->bytesAvailable() > 0) {
        distrust(connection);
        report(QStringLiteral("hand-over requests cut off before their end"),
               QStringLiteral("ignored a hand-over request cut off before its end (%1 bytes)")
                   .arg(connection->socket->bytesAvailable()));
    }
    connection->gone = true;
    connection->deadline.stop();
    account(connection, 0);
    m_connections.removeOne(connection);
    connection->deleteLater();
}
