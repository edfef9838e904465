/*
 * Wraps the system calls behind a move so that no existing file is overwritten knowingly and
 * failures reach the caller as errno or as text. putBack() builds on renameNoReplace() and depends
 * on the errno it leaves; syncFolder() reports its successes to the test hooks.
 */
#include "QN7FileOps.h"

#include "QN7DoneMoveHooks.h"
#include "QN7Naming.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QN7FileOps {

QString errorText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/up/a.jpg" gives "/up"; for "/a.jpg" the slash is at 0 and the root itself is returned
    // rather than an empty string.
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag is not supported. Any other, EEXIST above all, is
    // the real answer and goes back with errno untouched.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without no-replace renames: a hard link refuses an existing name too.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    // These errors say that the link cannot be made here at all; a taken name gives EEXIST and
    // returns.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
        return -1;
    // Nor hard links (FAT-like file systems): look before renaming, the best left there.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        // The lstat succeeded, so errno has to be set by hand for callers that test for EEXIST.
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 && !QN7DoneMoveHooks::syncFails(folder);
    // Kept before the close below, which may overwrite errno.
    const int err = synced ? 0 : errno != 0 ? errno : EIO;
    ::close(fd);
    if (!synced) {
        errno = err;
        return false;
    }
    QN7DoneMoveHooks::did(QN7DoneMoveHooks::Op::folderSynced, folder);
    return true;
}

QString putBack(const QString &from, const QString &source, QN7ItemKind kind)
{
    const QByteArray f = QFile::encodeName(from);
    if (renameNoReplace(f, QFile::encodeName(source)) == 0)
        return source;
    // Goes on only while the last rename failed because the name was taken; any other error ends
    // the search at once, as does running out of numbers after 9999.
    for (qint64 n = 1; n < 10000 && errno == EEXIST; ++n) {
        const QString other = folderOf(source) + QLatin1Char('/') + QN7Naming::numbered(nameOf(source), kind, n);
        if (renameNoReplace(f, QFile::encodeName(other)) == 0)
            return other;
    }
    return {};
}

QString writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray p = QFile::encodeName(path);
    // O_EXCL makes an existing name fail here, before any of the unlink calls below, so a file
    // that was already there is never removed.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errorText(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 60 of 100 bytes go through, the next round starts at
        // offset 60 with 40 left.
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of zero bytes sets no errno, so it is reported as EIO instead of looping
            // forever.
            const int err = w < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(p.constData());
            return errorText(err);
        }
        done += w;
    }
    int err = ::fsync(fd) == 0 ? 0 : errno;
    // A close can report a late write error; it counts only when the sync gave none, so the first
    // error is the one returned.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(p.constData());
        return errorText(err);
    }
    syncFolder(folderOf(path));
    return {};
}

} // namespace QN7FileOps
