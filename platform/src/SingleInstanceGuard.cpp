#include "SingleInstanceGuard.h"

#include "FilePathBytes.h"
#include "GuardFolder.h"
#include "GuardText.h"
#include "HandOverServer.h"
#include "LogText.h"
#include "PlatformPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The holder writes its pid just after taking the lock and listens a moment later; a launch
// that loses the race waits this long for both.
constexpr int holderSettleMs = 5000;
constexpr int pollMs = 20;
constexpr char lockName[] = "VellHttpUploader.lock";

QString prefixed(const QString &text)
{
    return GuardText::line(text);
}

QString userTag()
{
    return QString::number(::getuid());
}

bool displayPresent()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString flag(const std::optional<bool> &value)
{
    if (!value)
        return QStringLiteral("?");
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{
    // The runtime folder when it is set; the private fallback either way, for when it cannot be used.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        m_places << QDir::cleanPath(runtime);
    // Once only: a copy would find its own lock held in the same folder named twice.
    if (const QString fallback = PlatformPaths::runtimeFallbackFolder(); !m_places.contains(fallback))
        m_places << fallback;
    m_folder = m_places.constFirst();
}

SingleInstanceGuard::SingleInstanceGuard(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_places{QDir::cleanPath(folder)}
    , m_folder(m_places.constFirst())
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // Its socket file goes before the lock: once the lock is free, a new copy may make its own.
    delete m_server;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstanceGuard::lockFilePath() const
{
    return m_folder + u'/' + QLatin1StringView(lockName);
}

QString SingleInstanceGuard::socketName()
{
    // The name an older build used too, so that a launch of this build finds a copy of it.
    return QLatin1StringView(PlatformPaths::applicationName) + u'-' + userTag() + QStringLiteral(".socket");
}

QString SingleInstanceGuard::serverPath() const
{
    return m_folder + u'/' + socketName();
}

SingleInstanceGuard::Place SingleInstanceGuard::takePlace(const std::function<void(const QString &)> &log,
                                                          QStringList *failures)
{
    for (qsizetype i = 0; i < m_places.size(); ++i) {
        const QString &place = m_places[i];
        const GuardFolder::Making making = place == PlatformPaths::runtimeFallbackFolder()
                                               ? GuardFolder::Making::programsOwn
                                               : GuardFolder::Making::whenMissing;
        QString why, note;
        GuardFolder folder = GuardFolder::open(place, making, &why);
        if (!folder.isOpen()) {
            *failures << QStringLiteral("cannot lock in %1: %2").arg(place, why);
            continue;
        }
        if (folder.socketAddress(socketName()).isEmpty()) {
            *failures << QStringLiteral("cannot lock in %1: the path is too long for a socket").arg(place);
            continue;
        }
        int fd = -1;
        const Lock lock = lockIn(folder, &fd, &why, &note);
        if (!note.isEmpty())
            log(prefixed(note));
        if (lock == Lock::unusable) {
            *failures << QStringLiteral("cannot lock %1: %2").arg(place + u'/' + QLatin1StringView(lockName), why);
            continue;
        }
        m_folder = place;
        m_dir = std::make_unique<GuardFolder>(std::move(folder));
        if (lock == Lock::held)
            return Place::another;
        m_lockFd = fd;
        // A copy that started while this place could not be used runs in a later one: it stays the
        // running copy (this one would otherwise upload beside it).
        for (qsizetype j = i + 1; j < m_places.size(); ++j) {
            QString ignored;
            GuardFolder later = GuardFolder::open(m_places[j], GuardFolder::Making::nothing, &ignored);
            if (!later.isOpen() || !heldIn(later))
                continue;
            ::close(std::exchange(m_lockFd, -1));
            m_folder = m_places[j];
            m_dir = std::make_unique<GuardFolder>(std::move(later));
            return Place::another;
        }
        return Place::runs;
    }
    return Place::nowhere;
}

bool SingleInstanceGuard::heldIn(const GuardFolder &folder)
{
    const int fd = ::openat(folder.fd(), lockName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        held = rc != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

SingleInstanceGuard::Lock SingleInstanceGuard::lockIn(const GuardFolder &folder, int *lockFd, QString *error,
                                                      QString *note)
{
    const QString lockPath = folder.path() + u'/' + QLatin1StringView(lockName);
    // Never through a link and never waiting on a FIFO: whatever was put in the lock file's place
    // is not the program's to open, let alone to write.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    bool made = true;
    int fd = ::openat(folder.fd(), lockName, flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::openat(folder.fd(), lockName, flags);
        if (fd < 0 && errno == ELOOP && ::unlinkat(folder.fd(), lockName, 0) == 0) {
            // A link in its place goes (the link, not what it points to); a lock file takes it.
            *note = QStringLiteral("removed the symbolic link in the place of %1").arg(lockPath);
            made = true;
            fd = ::openat(folder.fd(), lockName, flags | O_CREAT | O_EXCL, 0600);
        }
    }
    if (fd < 0) {
        *error = GuardText::systemError(errno);
        return Lock::unusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return Lock::unusable;
    }
    // A lock another user holds (made in a folder that was open to them once) says nothing of a
    // copy of this user's.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
        return Lock::unusable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Lock::held;
        *error = GuardText::systemError(err);
        return Lock::unusable;
    }
    *lockFd = fd;
    // The pid is only information for a later launch; the lock itself decides. It is written only
    // into a lock file of the program's own: one made now, or an earlier copy's (this user's, with
    // no other name, holding a pid or nothing). Any other file is locked as it is, never changed.
    bool ours = made;
    if (!ours && st.st_nlink == 1 && st.st_size <= 32) {
        char text[33] = {};
        const ssize_t n = ::pread(fd, text, size_t(st.st_size), 0);
        ours = n == st.st_size;
        for (ssize_t i = 0; ours && i < n; ++i)
            ours = (text[i] >= '0' && text[i] <= '9') || text[i] == '\n';
    }
    if (!ours)
        return Lock::taken;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    return Lock::taken;
}

std::optional<qint64> SingleInstanceGuard::readHolderPid() const
{
    if (!m_dir)
        return std::nullopt;
    const int fd = ::openat(m_dir->fd(), lockName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const QByteArray text = QByteArray(buffer, qsizetype(n)).trimmed();
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

void SingleInstanceGuard::listen(std::function<void(const QString &)> log)
{
    m_server = new HandOverServer(log, this);
    if (const QString failed = m_server->listen(m_dir->socketAddress(socketName())); !failed.isEmpty()) {
        if (log)
            log(prefixed(QStringLiteral("cannot listen on %1: %2; later launches cannot hand over their files")
                             .arg(serverPath(), failed)));
        return;
    }
    connect(m_server, &HandOverServer::received, this, &SingleInstanceGuard::received);
}

bool SingleInstanceGuard::handOver(const QByteArray &request, qsizetype count, QLocalSocket &socket, QString *why)
{
    QDeadlineTimer deadline(holderSettleMs);
    const auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    // The next line from the running copy, or empty with `why` set once the wait is over.
    const auto answer = [&](const QString &waitingFor) -> std::optional<QByteArray> {
        while (!socket.canReadLine()) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(remaining())) {
                *why = QStringLiteral("it did not %1 within %2 s (%3)")
                           .arg(waitingFor)
                           .arg(holderSettleMs / 1000)
                           .arg(socket.errorString());
                return std::nullopt;
            }
        }
        return socket.readLine().trimmed();
    };
    socket.write(request);
    // A long list leaves in several writes, as the running copy reads it.
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remaining())) {
            *why = QStringLiteral("it did not read the request within %1 s (%2)")
                       .arg(holderSettleMs / 1000)
                       .arg(socket.errorString());
            return false;
        }
    }
    // The answer tells that the running copy is there to take the request; only the "go" that
    // follows it hands the request over, so a running copy that answers after this copy gave up
    // (and said so) drops it.
    const std::optional<QByteArray> ready = answer(QStringLiteral("answer"));
    if (!ready)
        return false;
    if (*ready != "ok") {
        // A refusal says its reason.
        if (ready->startsWith(HandOverServer::refusal))
            *why = QStringLiteral("it refused the request: %1")
                       .arg(escapeLogText(
                           QString::fromUtf8(ready->mid(qsizetype(sizeof HandOverServer::refusal) - 1).left(200))));
        else
            *why = QStringLiteral("it answered “%1”").arg(escapeLogText(QString::fromUtf8(ready->left(40))));
        return false;
    }
    if (void (*hold)() = beforeGoHook().load())
        hold();
    // A running copy that waited past its limit for the "go" has said so already: the request is
    // not taken, whatever this copy writes now.
    socket.waitForReadyRead(0);
    if (!socket.canReadLine()) {
        socket.write("go\n");
        deadline.setRemainingTime(holderSettleMs);
        socket.waitForBytesWritten(remaining());
    }
    // Only the running copy's word that it took the files makes the launch a success: a "go" that
    // came too late, or a running copy that quit meanwhile, leaves them not added, and said.
    const std::optional<QByteArray> took = answer(QStringLiteral("confirm the hand-over"));
    if (!took)
        return false;
    if (*took == "late") {
        *why = QStringLiteral("it waited %1 s for this launch to go on, and no longer")
                   .arg(HandOverServer::requestWaitMs / 1000);
        return false;
    }
    if (*took != "took " + QByteArray::number(count)) {
        *why = QStringLiteral("it answered “%1”").arg(escapeLogText(QString::fromUtf8(took->left(40))));
        return false;
    }
    return true;
}

bool SingleInstanceGuard::enforce(const Request &request)
{
    if (request.bypassArgument && request.arguments.contains(*request.bypassArgument))
        return true;
    // Only for the lines written before this returns; the server keeps a copy of its own.
    const auto log = [&request](const QString &line) {
        if (request.log)
            request.log(line);
    };
    QStringList failures;
    const Place place = takePlace(log, &failures);
    for (const QString &failure : std::as_const(failures))
        log(prefixed(failure));
    if (place == Place::runs) {
        if (!failures.isEmpty())
            log(prefixed(QStringLiteral("the lock and the hand-over socket are in %1").arg(m_folder)));
        listen(request.log);
        return true;
    }
    if (place == Place::nowhere) {
        // Running without the lock would let a second copy upload the same files beside this one.
        m_refused = true;
        log(prefixed(QStringLiteral("no place to lock that only this user can change; not starting, so that no "
                                    "second copy uploads beside another")));
        if (!request.silent && request.alert && displayPresent()) {
            QString message = QStringLiteral("It found no place for its lock that only you can change, so it cannot "
                                             "make sure that no other copy uploads the same files.\n\n") +
                              failures.join(u'\n');
            if (!request.files.isEmpty())
                message += QStringLiteral("\n\n%1 file(s) were not added.").arg(request.files.size());
            request.alert(QCoreApplication::applicationName() + QStringLiteral(" did not start"), message);
        }
        return false;
    }

    RunningCopy other;
    QLocalSocket socket;
    const QString address = m_dir->socketAddress(socketName());
    const QDeadlineTimer deadline(holderSettleMs);
    for (;;) {
        if (!other.pid)
            other.pid = readHolderPid();
        socket.connectToServer(address);
        if (socket.waitForConnected(pollMs * 5))
            break;
        socket.abort();
        // A copy that is quitting has stopped taking hand-overs and lets go of the lock as it
        // ends: this launch is then the running copy itself.
        int fd = -1;
        QString lockError, lockNote;
        if (lockIn(*m_dir, &fd, &lockError, &lockNote) == Lock::taken) {
            m_lockFd = fd;
            if (!lockNote.isEmpty())
                log(prefixed(lockNote));
            log(prefixed(QStringLiteral("the running copy ended while this launch waited for it; this copy runs "
                                        "in its place")));
            listen(request.log);
            return true;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(pollMs);
    }
    if (other.pid) {
        other.launchDate = processStartTime(*other.pid);
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(*other.pid)).symLinkTarget();
        if (!exe.isEmpty())
            other.executablePath = exe;
    }
    bool connected = socket.state() == QLocalSocket::ConnectedState;
    // Only a copy of this user's gets the file list, whoever made the socket.
    QString notOurs;
    if (connected) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            notOurs = QStringLiteral("its owner cannot be told (%1)").arg(GuardText::systemError(errno));
        else if (peer.uid != ::geteuid())
            notOurs = QStringLiteral("its socket belongs to another user (uid %1)").arg(peer.uid);
        connected = notOurs.isEmpty();
    }
    other.answered = connected;
    for (const QString &line : diagnosticLines(QCoreApplication::applicationPid(), other))
        log(line);
    // A path whose bytes are not text that Qt decodes back goes as its bytes.
    QJsonArray texts, bytes;
    char cwd[PATH_MAX];
    const QByteArray here = ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) + '/' : QByteArray("/");
    for (const QByteArray &file : request.files) {
        const QByteArray absolute = file.isEmpty() || file.startsWith('/') ? file : here + file;
        if (FilePathBytes::survivesText(absolute))
            texts.append(QFile::decodeName(absolute));
        else
            bytes.append(QString::fromLatin1(absolute.toBase64()));
    }
    QJsonObject fields{
        {QStringLiteral("files"), texts}, {QStringLiteral("show"), true}, {QStringLiteral("confirm"), true}};
    if (!bytes.isEmpty())
        fields.insert(QStringLiteral("rawFiles"), bytes);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    // A list past what the running copy takes at once (control characters in names grow sixfold
    // in JSON) is refused, and its answer says so.
    QString why;
    if (!notOurs.isEmpty())
        why = notOurs;
    else if (!connected)
        why = QStringLiteral("its socket did not answer (%1)").arg(socket.errorString());
    else
        m_handedOver = handOver(line, request.files.size(), socket, &why);
    if (!m_handedOver) {
        QString said = QStringLiteral("the running copy did not take the hand-over: %1").arg(why);
        if (!request.files.isEmpty())
            said += QStringLiteral("; its %1 file(s) are not added").arg(request.files.size());
        log(prefixed(said));
    }
    socket.disconnectFromServer();
    log(prefixed(QStringLiteral("terminating self")));

    // A hand-over the running copy took is what the person asked for (its files are added, its
    // window comes forward): an alert would read as a refusal. Only a copy that could not hand
    // over says why it leaves.
    if (!m_handedOver && !request.silent && request.alert && displayPresent()) {
        QString title = request.title;
        if (title.isEmpty())
            title = QCoreApplication::applicationName() + QStringLiteral(" is already running");
        QString message = request.message;
        // What the person asked for that did not happen, and why, below the usual text.
        if (!request.files.isEmpty())
            message += QStringLiteral("\n\n%1 file(s) were not added: the running copy did not take them (%2).")
                           .arg(request.files.size())
                           .arg(why);
        request.alert(title, message);
    }
    return false;
}

void SingleInstanceGuard::stopHandOvers()
{
    if (!m_server)
        return;
    m_server->stop();
    delete m_server;
    m_server = nullptr;
}

std::atomic<void (*)()> &SingleInstanceGuard::beforeGoHook()
{
    static std::atomic<void (*)()> hook{nullptr};
    return hook;
}

QStringList SingleInstanceGuard::diagnosticLines(qint64 ourPid, const RunningCopy &other)
{
    const QString unknown = QStringLiteral("?");
    const QString launch = other.launchDate ? other.launchDate->toUTC().toString(Qt::ISODateWithMs) : unknown;
    // In Linux's words, and only what Linux can tell of another process: when it started,
    // whether its socket answered (it has finished starting) and the executable it runs.
    return {
        prefixed(QStringLiteral("duplicate launch detected — our pid=%1; found 1 other instance(s):").arg(ourPid)),
        prefixed(QStringLiteral("  pid=%1 started=%2 answered=%3 executable=%4")
                     .arg(other.pid ? QString::number(*other.pid) : unknown, launch, flag(other.answered),
                          other.executablePath.value_or(unknown))),
    };
}

std::optional<QDateTime> SingleInstanceGuard::processStartTime(qint64 pid, const QString &procRoot)
{
    QFile statFile(procRoot + QStringLiteral("/%1/stat").arg(pid));
    if (!statFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = statFile.readAll();
    // The command name may hold blanks and parentheses: the fields start after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 (starttime) is the 20th after the command name.
    constexpr int startIndex = 22 - 3;
    if (fields.size() <= startIndex)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[startIndex].toULongLong(&ok);
    if (!ok)
        return std::nullopt;

    QFile systemStat(procRoot + QStringLiteral("/stat"));
    if (!systemStat.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 bootTime = -1;
    for (const QByteArray &line : systemStat.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bootTime = line.mid(6).trimmed().toLongLong(&ok);
            if (!ok)
                bootTime = -1;
            break;
        }
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || ticksPerSecond <= 0)
        return std::nullopt;
    const qint64 ms = bootTime * 1000 + qint64(ticks) * 1000 / ticksPerSecond;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
