#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/types.h>

struct stat;

// What a file was at one moment: device, inode, size and modification time. Two looks at a
// path that give the same identity saw the same file with the same length and time; a file put
// in its place, or one written again, gives another.
struct QN7FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;

    bool operator==(const QN7FileIdentity &) const = default;

    // The same length and time, whatever the inode: what a copy that kept the time shows.
    bool sameContentStamp(const QN7FileIdentity &other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs;
    }
    bool sameInode(const QN7FileIdentity &other) const { return device == other.device && inode == other.inode; }

    static QN7FileIdentity fromStat(const struct stat &st);
    // The item at the path itself (a link is not followed); none when there is none.
    static std::optional<QN7FileIdentity> ofPath(const QString &path);
    static std::optional<QN7FileIdentity> ofDescriptor(int fd);
};
