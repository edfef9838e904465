/*
 * Takes a file's device, inode, size and modification time from one stat call, so that two looks
 * at a file can be compared; a failed call gives no identity.
 */
#include "QN7FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

QN7FileIdentity QN7FileIdentity::fromStat(const struct stat &st)
{
    QN7FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

std::optional<QN7FileIdentity> QN7FileIdentity::ofPath(const QString &path)
{
    struct stat st;
    // A symbolic link is identified as itself, not as its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<QN7FileIdentity> QN7FileIdentity::ofDescriptor(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return fromStat(st);
}
