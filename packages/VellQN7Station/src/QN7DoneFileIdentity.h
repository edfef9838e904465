#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Which file a path named at one moment: device, inode, size and modification time. Upload
// Again deletes a done copy only while its path still names the file that was chosen, so a
// newer upload that the queue has meanwhile moved into the done folder under the same name is
// never deleted.
struct QN7DoneFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const QN7DoneFileIdentity &) const = default;

    // The identity of what path names now (the link itself, never its target); none when
    // nothing is there.
    static std::optional<QN7DoneFileIdentity> of(const QString &path);

    enum class Removal { removed, keptChanged, failed };
    // Removes path for good when it still names `chosen`. On failure `error` holds the system's
    // description.
    static Removal removeIfUnchanged(const QString &path, const QN7DoneFileIdentity &chosen, QString *error);
};
