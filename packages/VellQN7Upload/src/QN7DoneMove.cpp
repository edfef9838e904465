#include "QN7DoneMove.h"

#include "PlatformPaths.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class MoveStatus { moved, taken, failed };

QString errorText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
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

// Renames without ever replacing an existing target. EEXIST when the target is taken.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without no-replace renames: a hard link refuses an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Another file system: copy beside the target under a hidden temporary name, keep the
// modification time, sync, rename into place, and only then remove the original.
MoveStatus copyAcross(const QByteArray &src, const QByteArray &dst, bool replace, QString *error)
{
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = errorText(errno);
        return MoveStatus::failed;
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        *error = errorText(errno);
        ::close(in);
        return MoveStatus::failed;
    }
    const QString dstPath = QFile::decodeName(dst);
    const QByteArray tmp = QFile::encodeName(folderOf(dstPath) + QStringLiteral("/.") + nameOf(dstPath)
                                             + QStringLiteral(".qn7move-")
                                             + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        *error = errorText(errno);
        ::close(in);
        return MoveStatus::failed;
    }
    auto fail = [&](int err) {
        *error = errorText(err);
        ::close(in);
        ::close(out);
        ::unlink(tmp.constData());
        return MoveStatus::failed;
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            done += w;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0 || ::fsync(out) != 0)
        return fail(errno);
    ::close(in);
    if (::close(out) != 0) {
        *error = errorText(errno);
        ::unlink(tmp.constData());
        return MoveStatus::failed;
    }
    const int r = replace ? ::rename(tmp.constData(), dst.constData()) : renameNoReplace(tmp, dst);
    if (r != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        if (!replace && err == EEXIST)
            return MoveStatus::taken;
        *error = errorText(err);
        return MoveStatus::failed;
    }
    syncFolder(QFile::encodeName(folderOf(dstPath)));
    if (::unlink(src.constData()) != 0) {
        // The original could not leave the upload folder: take the copy back rather than keep
        // the file in both places.
        *error = errorText(errno);
        ::unlink(dst.constData());
        return MoveStatus::failed;
    }
    return MoveStatus::moved;
}

MoveStatus moveFile(const QString &source, const QString &target, bool replace, QString *error)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    const int r = replace ? ::rename(src.constData(), dst.constData()) : renameNoReplace(src, dst);
    if (r == 0)
        return MoveStatus::moved;
    const int err = errno;
    if (!replace && err == EEXIST)
        return MoveStatus::taken;
    if (err == EXDEV)
        return copyAcross(src, dst, replace, error);
    *error = errorText(err);
    return MoveStatus::failed;
}

QString destinationFolder(const QString &doneFolder, const QString &rel)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return doneFolder;
    return QDir::cleanPath(doneFolder + QLatin1Char('/') + rel.left(slash));
}

} // namespace

QString QN7DoneMove::candidateName(const QString &name, QN7ItemKind kind, qint64 n)
{
    return n == 0 ? name : QN7Naming::numbered(name, kind, n);
}

qint64 QN7DoneMove::findNumber(const QList<File> &files, const QString &doneFolder, qint64 from)
{
    for (qint64 n = from;; ++n) {
        bool free = true;
        for (const File &f : files) {
            const QString name = candidateName(nameOf(f.source), f.kind, n);
            if (exists(destinationFolder(doneFolder, f.rel) + QLatin1Char('/') + name)
                || (n >= 1 && exists(folderOf(f.source) + QLatin1Char('/') + name))) {
                free = false;
                break;
            }
        }
        if (free)
            return n;
    }
}

QN7DoneMove::Result QN7DoneMove::run(const QList<File> &files, const QString &doneFolderIn,
                                     QN7DoneCollision policy)
{
    Result result;
    result.destinations.fill(std::nullopt, files.size());
    const QString doneFolder = QDir::cleanPath(doneFolderIn);
    const bool keepBoth = policy == QN7DoneCollision::keepBoth;
    qint64 n = keepBoth ? findNumber(files, doneFolder) : 0;

    for (qsizetype i = 0; i < files.size(); ++i) {
        const File &f = files.at(i);
        const QString folder = destinationFolder(doneFolder, f.rel);
        const QString made = PlatformPaths::makeFolder(folder);
        if (!made.isEmpty()) {
            result.error = made;
            continue;
        }
        for (;;) {
            const QString target = folder + QLatin1Char('/') + candidateName(nameOf(f.source), f.kind, n);
            QString error;
            const MoveStatus status = moveFile(f.source, target, !keepBoth, &error);
            if (status == MoveStatus::moved) {
                result.destinations[i] = target;
                break;
            }
            if (status == MoveStatus::failed) {
                result.error = error;
                break;
            }
            // Someone took the name since the search: all files go on to the next free number,
            // the ones already moved included, so the job's files keep one number.
            const qint64 next = findNumber(files, doneFolder, n + 1);
            for (qsizetype j = 0; j < i; ++j) {
                if (!result.destinations.at(j))
                    continue;
                const File &g = files.at(j);
                const QString moved = destinationFolder(doneFolder, g.rel) + QLatin1Char('/')
                    + candidateName(nameOf(g.source), g.kind, next);
                if (renameNoReplace(QFile::encodeName(*result.destinations.at(j)), QFile::encodeName(moved)) == 0)
                    result.destinations[j] = moved;
            }
            n = next;
        }
    }
    result.number = n;
    return result;
}
