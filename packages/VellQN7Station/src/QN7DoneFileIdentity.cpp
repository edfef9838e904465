/*
 * Takes lstat snapshots of a path and unlinks it only when a fresh one, taken just before, equals
 * the one the caller kept.
 */
#include "QN7DoneFileIdentity.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QN7DoneFileIdentity> QN7DoneFileIdentity::of(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds join into one number, 2 s and 5 ns giving 2000000005, so writes
    // within one second can still differ.
    return QN7DoneFileIdentity{st.st_dev, st.st_ino, st.st_size,
                               qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QN7DoneFileIdentity::Removal QN7DoneFileIdentity::removeIfUnchanged(const QString &path,
                                                                    const QN7DoneFileIdentity &chosen, QString *error)
{
    const std::optional<QN7DoneFileIdentity> now = of(path);
    // A path that is already gone counts as failed, not as keptChanged.
    if (!now) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Removal::failed;
    }
    if (!(*now == chosen))
        return Removal::keptChanged;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Removal::failed;
    }
    return Removal::removed;
}
