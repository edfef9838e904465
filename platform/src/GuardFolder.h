#pragma once

#include <QString>
#include <QStringList>

// A folder for the single-instance lock and the hand-over socket that nobody but this user can
// change: a directory, not a link to one, owned by this user, that neither its group nor others
// may write. Another user who could write there could put a lock of theirs in its place and
// listen on the socket, and so take the person's file list. The folder is held open once checked:
// the lock file is opened through it, and the socket reached through it, so a name swapped on the
// way afterwards changes nothing, and the socket's address stays short whatever the folder's path.
class GuardFolder {
public:
    enum class Making {
        nothing,     // used only as it is found
        whenMissing, // made with mode 0700 where missing; one that exists is never changed
        programsOwn, // the program's own folder: made where missing, closed to others (0700)
    };

    GuardFolder() = default;
    GuardFolder(const GuardFolder &) = delete;
    GuardFolder &operator=(const GuardFolder &) = delete;
    GuardFolder(GuardFolder &&other) noexcept;
    GuardFolder &operator=(GuardFolder &&other) noexcept;
    ~GuardFolder();

    // Opens `path` when it is this user's alone; otherwise `why` says why not.
    static GuardFolder open(const QString &path, Making making, QString *why);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    // Where a socket named `name` in this folder is bound and reached: through the open folder
    // (/proc/self/fd/N/name) where /proc shows it, else by the folder's own path when that fits an
    // AF_UNIX address (107 bytes); empty when neither can be used.
    QString socketAddress(const QString &name) const;

private:
    QString m_path;
    int m_fd = -1;
};
