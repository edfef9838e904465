#include "QN7DoneJournal.h"

#include "PlatformPaths.h"
#include "WorkerPools.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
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

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// An open journal file; closed when the last holder lets it go, so a sync on the worker keeps
// the one it syncs open while the main thread moves on to another.
struct QN7DoneJournal::Descriptor {
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { ::close(fd); }
    const int fd;
};

// The mutex is held for writes into the page cache and to hand over the descriptor and the
// waiting callbacks, never across a sync or a rename: the main thread takes it for every finished job and
// must not wait on the disk.
struct QN7DoneJournal::Shared {
    QMutex mutex;
    std::shared_ptr<const Descriptor> file; // guarded by mutex
    qint64 size = 0;                        // bytes in the file; guarded by mutex
    qint64 dropped = 0;                     // bytes dropped from its front so far; guarded by mutex
    bool dropping = false;                  // a worker is writing the journal anew; guarded by mutex
    QString dropProblem;                    // why the last drop failed; guarded by mutex
    // Journals renamed into place so far, and how many of those renames a folder sync covers:
    // until it does, a power cut may bring back the journal before the rename.
    quint64 renames = 0;       // guarded by mutex
    quint64 renamesSynced = 0; // guarded by mutex
    std::atomic<bool> syncQueued{false};
    std::vector<std::function<void()>> afterSync; // guarded by mutex
    QString folder;                               // the journal's folder; set once
};

namespace {

// Tests only. The flag keeps every sync of the product clear of the lock: it is read alone, and
// the lock is taken only while a test has a hook set.
std::atomic<bool> syncHookSet{false};
QMutex syncHookMutex;
std::function<void()> syncHook; // guarded by syncHookMutex

void runSyncHook()
{
    if (!syncHookSet.load(std::memory_order_acquire))
        return;
    std::function<void()> hook;
    {
        QMutexLocker lock(&syncHookMutex);
        hook = syncHook;
    }
    if (hook)
        hook();
}

} // namespace

void QN7DoneJournal::setSyncHookForTesting(std::function<void()> hook)
{
    QMutexLocker lock(&syncHookMutex);
    syncHookSet.store(bool(hook), std::memory_order_release);
    syncHook = std::move(hook);
}

QN7DoneJournal::QN7DoneJournal(QString path) : m_path(std::move(path)), m_shared(std::make_shared<Shared>())
{
    m_shared->folder = QFileInfo(m_path).absolutePath();
}

QN7DoneJournal::~QN7DoneJournal() = default;

bool QN7DoneJournal::open(QString *why)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->file)
            return true;
    }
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
    m_shared->file = std::make_shared<const Descriptor>(fd);
    m_shared->size = st.st_size;
    return true;
}

qint64 QN7DoneJournal::end()
{
    QString why;
    const bool opened = open(&why);
    QMutexLocker lock(&m_shared->mutex);
    return opened ? m_shared->dropped + m_shared->size : m_shared->dropped;
}

bool QN7DoneJournal::append(const QByteArray &line, QString *why)
{
    if (!open(why))
        return false;
    {
        // Under the lock: a journal written anew on a worker takes the old one's place only
        // with every line written to the old one.
        QMutexLocker lock(&m_shared->mutex);
        const int fd = m_shared->file->fd;
        // One write: in the page cache at once, so a killed process has handed it to the system.
        if (!writeAll(fd, line.constData(), line.size())) {
            *why = strerrorText(errno);
            // A part of the line may be there: the next line must begin on a line of its own.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_size > m_shared->size)
                writeAll(fd, "\n", 1);
            if (::fstat(fd, &st) == 0)
                m_shared->size = st.st_size;
            return false;
        }
        m_shared->size += line.size();
    }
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
        syncNow(shared);
    });
}

void QN7DoneJournal::syncNow(const std::shared_ptr<Shared> &shared)
{
    QMutexLocker lock(&shared->mutex);
    // While the journal is written anew, which file a power cut leaves is not settled: nothing
    // counts as durable until the new one and its name are on disk. The drop syncs when it ends.
    if (shared->dropping)
        return;
    // Taken before the sync: each waits on lines written before it was handed in. The journal
    // may be replaced meanwhile; what these wait on is then in the saved index or in the new
    // journal, each synced before the old one was let go.
    std::vector<std::function<void()>> then = std::exchange(shared->afterSync, {});
    const std::shared_ptr<const Descriptor> file = shared->file;
    const quint64 renames = shared->renames;
    const bool folderToo = shared->renamesSynced < renames;
    lock.unlock();
    runSyncHook();
    if (!file || ::fdatasync(file->fd) != 0)
        return;
    if (folderToo) {
        // The lines of a journal renamed into place are durable only with its name.
        if (!syncFolder(shared->folder))
            return;
        lock.relock();
        shared->renamesSynced = std::max(shared->renamesSynced, renames);
        lock.unlock();
    }
    for (const std::function<void()> &f : then)
        f();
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
    QMutexLocker lock(&m_shared->mutex);
    // A drop on the worker that failed is said with the next one.
    if (!m_shared->dropProblem.isEmpty()) {
        *why = std::exchange(m_shared->dropProblem, {});
        return false;
    }
    const qint64 covered = coveredEnd - m_shared->dropped;
    // While the journal is being written anew, what this save covers stays until the next one.
    if (!m_shared->file || covered <= 0 || m_shared->dropping)
        return true;
    if (covered >= m_shared->size) {
        if (::ftruncate(m_shared->file->fd, 0) != 0) {
            *why = strerrorText(errno);
            return false;
        }
        m_shared->dropped += m_shared->size;
        m_shared->size = 0;
        return true;
    }
    // Lines came after the save took its copy: they stay, in a new journal that replaces the old
    // one whole, so no crash can leave neither. That one is synced before it takes the old one's
    // place, on the worker.
    m_shared->dropping = true;
    lock.unlock();
    WorkerPools::start(WorkerPools::Pool::move,
                       [shared = m_shared, path = m_path, covered] { dropFront(shared, path, covered); });
    return true;
}

void QN7DoneJournal::dropFront(const std::shared_ptr<Shared> &shared, const QString &path, qint64 covered)
{
    const QByteArray tempName = QFile::encodeName(path + QStringLiteral(".new"));
    int fd = -1;
    const auto fail = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempName.constData());
        {
            QMutexLocker lock(&shared->mutex);
            shared->dropping = false;
            shared->dropProblem = strerrorText(err);
        }
        // The old journal stays whole: what waited on its lines through the drop is synced now.
        syncNow(shared);
    };
    fd = ::open(tempName.constData(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(errno);
    // Copies what the old journal holds beyond `copied`: in the page cache, no wait on the disk.
    // Under the lock, so no append comes between.
    const auto copyRest = [&](qint64 *copied) {
        if (shared->size <= *copied)
            return true;
        QByteArray more(qsizetype(shared->size - *copied), Qt::Uninitialized);
        if (::pread(shared->file->fd, more.data(), size_t(more.size()), *copied) != more.size() ||
            !writeAll(fd, more.constData(), more.size()))
            return false;
        *copied = shared->size;
        return true;
    };
    qint64 copied = covered; // the old journal's bytes copied so far
    for (;;) {
        {
            QMutexLocker lock(&shared->mutex);
            const qint64 before = copied;
            if (!copyRest(&copied)) {
                const int err = errno;
                lock.unlock();
                return fail(err);
            }
            if (copied == before)
                break; // synced with everything the old one holds
        }
        runSyncHook();
        if (::fdatasync(fd) != 0)
            return fail(errno);
    }
    // The rename and the syncs run without the lock the main thread takes for every append. Lines
    // appended meanwhile go to the old file, now without a name; they follow into the new one
    // before it takes the appends, and none counts as durable before the new file and its name
    // are synced (syncNow, below).
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    {
        QMutexLocker lock(&shared->mutex);
        if (!copyRest(&copied)) {
            // Lines that reached only the old file are lost from the journal (the index keeps
            // them in memory for its next save): what waits on them must never count them
            // durable, and their moves' records stay for the next start.
            shared->afterSync.clear();
            shared->dropProblem = strerrorText(errno);
            struct stat st {};
            copied = ::fstat(fd, &st) == 0 ? covered + st.st_size : copied;
        }
        shared->file = std::make_shared<const Descriptor>(fd);
        shared->dropped += covered;
        shared->size = copied - covered;
        ++shared->renames;
        shared->dropping = false;
    }
    syncNow(shared);
}
