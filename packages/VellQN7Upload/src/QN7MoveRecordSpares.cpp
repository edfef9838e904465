#include "QN7MoveRecordSpares.h"

#include "QN7DoneMoveHooks.h"
#include "QN7FileOps.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QN7FileOps;

namespace {

constexpr qint64 block = 4096;
// Two lanes each write one record at a time and release it soon after: a few spares suffice.
constexpr qsizetype maxSpares = 4;
constexpr char spareText[] = "{\"jobs\":[]}";

struct Pool {
    QMutex mutex;
    QHash<QString, QStringList> byFolder;
};

Pool &pool()
{
    // Never destroyed: a record released on a worker at exit must not find it gone.
    static auto *p = new Pool;
    return *p;
}

QByteArray blankedTo(const QByteArray &bytes, qint64 size)
{
    QByteArray out = bytes;
    out.append(QByteArray(size - bytes.size(), ' '));
    return out;
}

bool writeAt(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// Opens a record of this user's for writing: a regular file with one link, never through a link.
int openOwn(const QString &path, struct stat *st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid() || st->st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QByteArray QN7MoveRecordSpares::padded(const QByteArray &bytes)
{
    return blankedTo(bytes, (qint64(bytes.size()) + block) / block * block);
}

bool QN7MoveRecordSpares::isSpare(const QByteArray &bytes)
{
    return bytes.trimmed() == spareText;
}

QString QN7MoveRecordSpares::overwrite(const QString &folder, const QByteArray &bytes)
{
    for (;;) {
        QString path;
        {
            QMutexLocker lock(&pool().mutex);
            QStringList &spares = pool().byFolder[QDir::cleanPath(folder)];
            if (spares.isEmpty())
                return {};
            path = spares.takeLast();
        }
        struct stat st;
        const int fd = openOwn(path, &st);
        if (fd < 0)
            continue; // gone, or not ours any more: left alone
        if (st.st_size <= bytes.size()) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            continue;
        }
        // The whole file is written, so nothing of an earlier intent is left to be read; a write
        // torn by a power cut leaves a record that does not parse, which recovery removes, and
        // that is right: nothing moves before this returns.
        const bool ok = writeAt(fd, blankedTo(bytes, st.st_size)) && ::fdatasync(fd) == 0;
        ::close(fd);
        if (ok)
            return path;
        ::unlink(QFile::encodeName(path).constData());
    }
}

void QN7MoveRecordSpares::release(const QString &path, bool durable)
{
    if (path.isEmpty())
        return;
    const auto said = qScopeGuard([&path] { QN7DoneMoveHooks::did(QN7DoneMoveHooks::Op::recordReleased, path); });
    const QByteArray name = QFile::encodeName(path);
    const QString folder = QDir::cleanPath(folderOf(path));
    {
        QMutexLocker lock(&pool().mutex);
        if (pool().byFolder.value(folder).size() >= maxSpares) {
            lock.unlock();
            ::unlink(name.constData());
            if (durable)
                syncFolder(folder);
            return;
        }
    }
    struct stat st;
    const int fd = openOwn(path, &st);
    if (fd < 0) {
        ::unlink(name.constData());
        return;
    }
    bool ok = st.st_size >= qint64(sizeof spareText) && writeAt(fd, blankedTo(spareText, st.st_size));
    if (ok && durable)
        ok = ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        if (durable)
            syncFolder(folder);
        return;
    }
    QMutexLocker lock(&pool().mutex);
    pool().byFolder[folder].append(path);
}
