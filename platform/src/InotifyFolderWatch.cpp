#include "InotifyFolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Changes of the folder's entries. Writes into a file that is already there are left out: a
// growing file would wake the program for every write, and the queue's stability scan follows
// sizes on its own.
constexpr uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The watched folder itself went away: moved, deleted, or its file system unmounted. The kernel
// then drops the watch and says so with IN_IGNORED.
constexpr uint32_t lossEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// The folder's own mode, owner or access list changed: it may have become unreadable, or
// readable again, with no entry coming or going. The same event for an entry (a file's mode) is
// not asked for but comes with it; it is let go.
constexpr uint32_t folderEvents = IN_ATTRIB;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

InotifyFolderWatch::InotifyFolderWatch(QObject *parent) : QObject(parent) {}

InotifyFolderWatch::~InotifyFolderWatch()
{
    close();
}

std::optional<QString> InotifyFolderWatch::open(const QString &path)
{
    close();
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return errnoText(errno);
    if (path.isEmpty()) {
        ::close(fd);
        return errnoText(ENOENT);
    }
    // IN_ONLYDIR: a file that took the folder's name is no folder to watch; wait for the folder.
    if (inotify_add_watch(fd, QFile::encodeName(path).constData(),
                          entryEvents | folderEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        const int error = errno;
        ::close(fd);
        return errnoText(error);
    }
    m_fd = fd;
    m_source = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_source, &QSocketNotifier::activated, this, &InotifyFolderWatch::readEvents);
    return std::nullopt;
}

void InotifyFolderWatch::readEvents()
{
    if (!m_source)
        return;
    FolderEntryChanges changes;
    bool lost = false;
    alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            // A descriptor that cannot be read would wake the notifier for ever: start afresh.
            changes.unknown = lost = true;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // A queue overflow lost events we cannot know: something changed.
            if (event->mask & IN_Q_OVERFLOW)
                changes.unknown = true;
            if (event->mask & lossEvents)
                lost = true;
            if ((event->mask & folderEvents) && event->len == 0)
                changes.folderChanged = true;
            if (event->len > 0) {
                const QString name = QFile::decodeName(event->name);
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    changes.addArrived(name);
                if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                    changes.addLeft(name);
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (lost) {
        close();
        // The loss of the folder is an unknown change: it may come back filled.
        changes.unknown = true;
    }
    if (!changes.isEmpty())
        Q_EMIT eventsRead(changes, lost);
}

void InotifyFolderWatch::close()
{
    if (!m_source)
        return;
    // The notifier lets go of the descriptor before it is closed; it may be the very sender
    // whose signal runs now, so it goes later.
    m_source->setEnabled(false);
    m_source->deleteLater();
    m_source = nullptr;
    ::close(m_fd);
    m_fd = -1;
}
