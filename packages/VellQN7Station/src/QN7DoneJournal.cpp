#include "QN7DoneJournal.h"

#include "PlatformPaths.h"
#include "WorkerPools.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <utility>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString strerrorText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// The descriptor outlives the journal while a sync on the worker still uses it.
struct QN7DoneJournal::Shared {
    QMutex mutex;
    int fd = -1;
    std::atomic<bool> syncQueued{false};
    std::vector<std::function<void()>> afterSync; // guarded by mutex
    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QN7DoneJournal::QN7DoneJournal(QString path) : m_path(std::move(path)), m_shared(std::make_shared<Shared>()) {}

QN7DoneJournal::~QN7DoneJournal() = default;

bool QN7DoneJournal::open(QString *why)
{
    if (m_shared->fd >= 0)
        return true;
    if (const QString folderError = PlatformPaths::makePrivateFolder(QFileInfo(m_path).absolutePath());
        !folderError.isEmpty()) {
        *why = folderError;
        return false;
    }
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put in its place is refused, never followed or
    // waited on.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        *why = strerrorText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("not a regular file");
        return false;
    }
    QMutexLocker lock(&m_shared->mutex);
    m_shared->fd = fd;
    m_size = st.st_size;
    return true;
}

qint64 QN7DoneJournal::end()
{
    QString why;
    if (!open(&why))
        return m_dropped;
    return m_dropped + m_size;
}

bool QN7DoneJournal::append(const QByteArray &line, QString *why)
{
    if (!open(why))
        return false;
    // One write: in the page cache at once, so a killed process has handed it to the system.
    if (!writeAll(m_shared->fd, line.constData(), line.size())) {
        *why = strerrorText(errno);
        // A part of the line may be there: the next line must begin on a line of its own.
        struct stat st {};
        if (::fstat(m_shared->fd, &st) == 0 && st.st_size > m_size)
            writeAll(m_shared->fd, "\n", 1);
        if (::fstat(m_shared->fd, &st) == 0)
            m_size = st.st_size;
        return false;
    }
    m_size += line.size();
    syncLater();
    return true;
}

void QN7DoneJournal::syncLater()
{
    // One sync covers every line written before it starts.
    if (m_shared->syncQueued.exchange(true))
        return;
    // On the move pool, never behind a long done-folder scan: the moves' records wait on this sync
    // before they are let go and used again.
    WorkerPools::start(WorkerPools::Pool::move, [shared = m_shared] {
        shared->syncQueued = false;
        QMutexLocker lock(&shared->mutex);
        // Taken before the sync: each waits on lines written before it was handed in.
        std::vector<std::function<void()>> then = std::exchange(shared->afterSync, {});
        const bool synced = shared->fd >= 0 && ::fdatasync(shared->fd) == 0;
        lock.unlock();
        if (synced)
            for (const std::function<void()> &f : then)
                f();
    });
}

void QN7DoneJournal::whenSynced(std::function<void()> then)
{
    // Opened also when this run has written nothing to it yet: what waits may wait on lines an
    // earlier run wrote and the index read at its load, and their sync is this file's too.
    QString why;
    open(&why);
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->afterSync.push_back(std::move(then));
    }
    syncLater();
}

bool QN7DoneJournal::dropUpTo(qint64 coveredEnd, QString *why)
{
    const qint64 covered = coveredEnd - m_dropped;
    if (m_shared->fd < 0 || covered <= 0)
        return true;
    QMutexLocker lock(&m_shared->mutex);
    if (covered >= m_size) {
        if (::ftruncate(m_shared->fd, 0) != 0) {
            *why = strerrorText(errno);
            return false;
        }
        m_dropped += m_size;
        m_size = 0;
        return true;
    }
    // Lines came after the save took its copy: they stay, in a new journal that replaces the old
    // one whole, so no crash can leave neither.
    QByteArray rest(qsizetype(m_size - covered), Qt::Uninitialized);
    if (::pread(m_shared->fd, rest.data(), size_t(rest.size()), covered) != rest.size()) {
        *why = strerrorText(errno);
        return false;
    }
    const QString temp = m_path + QStringLiteral(".new");
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = strerrorText(errno);
        return false;
    }
    if (!writeAll(fd, rest.constData(), rest.size()) || ::fdatasync(fd) != 0 ||
        ::rename(tempName.constData(), QFile::encodeName(m_path).constData()) != 0) {
        *why = strerrorText(errno);
        ::close(fd);
        ::unlink(tempName.constData());
        return false;
    }
    ::close(m_shared->fd);
    m_shared->fd = fd;
    m_dropped += covered;
    m_size = rest.size();
    return true;
}
