#include "SingleInstanceGuard.h"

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
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char linePrefix[] = "[SingleInstanceGuard] ";
// The holder writes its pid just after taking the lock and listens a moment later; a launch
// that loses the race waits this long for both.
constexpr int holderSettleMs = 5000;
constexpr int pollMs = 20;

QString prefixed(const QString &text)
{
    return QLatin1StringView(linePrefix) + text;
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

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : SingleInstanceGuard(PlatformPaths::runtimeFolder(), parent)
{
}

SingleInstanceGuard::SingleInstanceGuard(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(folder))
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
    return m_folder + u'/' + QLatin1StringView(PlatformPaths::applicationName) + QStringLiteral(".lock");
}

QString SingleInstanceGuard::serverPath() const
{
    // The runtime folder is the user's own already; the uid keeps the cache fallback apart too.
    return m_folder + u'/' + QLatin1StringView(PlatformPaths::applicationName) + u'-' + userTag() +
           QStringLiteral(".socket");
}

bool SingleInstanceGuard::takeLock(QString *error, QString *note)
{
    if (const QString failed = PlatformPaths::makeFolder(m_folder, 0700); !failed.isEmpty()) {
        *error = failed;
        return true;
    }
    const QByteArray path = QFile::encodeName(lockFilePath());
    // Never through a link and never waiting on a FIFO: whatever was put in the lock file's place
    // is not the program's to open, let alone to write.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    bool made = true;
    int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.constData(), flags);
        if (fd < 0 && errno == ELOOP && ::unlink(path.constData()) == 0) {
            // A link in its place goes (the link, not what it points to); a lock file takes it.
            *note = QStringLiteral("removed the symbolic link in the place of %1").arg(lockFilePath());
            made = true;
            fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        }
    }
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return true;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return false;
        *error = QString::fromLocal8Bit(std::strerror(err));
        return true;
    }
    m_lockFd = fd;
    // The pid is only information for a later launch; the lock itself decides. It is written only
    // into a lock file of the program's own: one made now, or an earlier copy's (this user's, with
    // no other name, holding a pid or nothing). Any other file is locked as it is, never changed.
    bool ours = made;
    if (!ours && st.st_uid == ::geteuid() && st.st_nlink == 1 && st.st_size <= 32) {
        char text[33] = {};
        const ssize_t n = ::pread(fd, text, size_t(st.st_size), 0);
        ours = n == st.st_size;
        for (ssize_t i = 0; ours && i < n; ++i)
            ours = (text[i] >= '0' && text[i] <= '9') || text[i] == '\n';
    }
    if (!ours)
        return true;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    return true;
}

std::optional<qint64> SingleInstanceGuard::readHolderPid() const
{
    const int fd = ::open(QFile::encodeName(lockFilePath()).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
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
    if (const QString failed = m_server->listen(serverPath()); !failed.isEmpty()) {
        if (log)
            log(prefixed(QStringLiteral("cannot listen on %1: %2; later launches cannot hand over their files")
                             .arg(serverPath(), failed)));
        return;
    }
    connect(m_server, &HandOverServer::received, this, &SingleInstanceGuard::received);
}

bool SingleInstanceGuard::handOver(const QByteArray &request, QLocalSocket &socket, QString *why)
{
    const QDeadlineTimer deadline(holderSettleMs);
    const auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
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
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remaining())) {
            *why = QStringLiteral("it did not answer within %1 s (%2)")
                       .arg(holderSettleMs / 1000)
                       .arg(socket.errorString());
            return false;
        }
    }
    if (const QByteArray answer = socket.readLine().trimmed(); answer != "ok") {
        *why = QStringLiteral("it answered “%1”").arg(escapeLogText(QString::fromUtf8(answer.left(40))));
        return false;
    }
    // An older build's running copy took the request with its answer and has closed already.
    socket.write("go\n");
    socket.waitForBytesWritten(holderSettleMs);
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
    QString error, note;
    const bool runs = takeLock(&error, &note);
    if (!note.isEmpty())
        log(prefixed(note));
    if (runs) {
        if (!error.isEmpty()) {
            // A guard that cannot work must not keep the program from running.
            log(prefixed(QStringLiteral("cannot lock %1: %2; running without the guard").arg(lockFilePath(), error)));
            return true;
        }
        listen(request.log);
        return true;
    }

    RunningCopy other;
    QLocalSocket socket;
    const QDeadlineTimer deadline(holderSettleMs);
    for (;;) {
        if (!other.pid)
            other.pid = readHolderPid();
        socket.connectToServer(serverPath());
        if (socket.waitForConnected(pollMs * 5))
            break;
        socket.abort();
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
    const bool connected = socket.state() == QLocalSocket::ConnectedState;
    other.answered = connected;
    for (const QString &line : diagnosticLines(QCoreApplication::applicationPid(), other))
        log(line);
    QJsonArray list;
    for (const QString &file : request.files)
        list.append(QFileInfo(file).absoluteFilePath());
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("files"), list},
                                                      {QStringLiteral("show"), true},
                                                      {QStringLiteral("confirm"), true}})
                                .toJson(QJsonDocument::Compact) +
                            '\n';
    // The kernel passes a program at most 6 MiB of arguments, so any launch's list is within what
    // the running copy takes at once.
    QString why;
    bool handedOver = false;
    if (!connected)
        why = QStringLiteral("its socket did not answer (%1)").arg(socket.errorString());
    else
        handedOver = handOver(line, socket, &why);
    if (!handedOver) {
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
    if (!handedOver && !request.silent && request.alert && displayPresent()) {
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
