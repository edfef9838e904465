#include "UploadFolderWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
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

int milliseconds(double seconds)
{
    return seconds > 0 ? int(qMin(seconds * 1000.0 + 0.5, double(INT_MAX))) : 0;
}

QTimer *singleShotTimer(double seconds, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(milliseconds(seconds));
    return timer;
}

} // namespace

UploadFolderWatcher::UploadFolderWatcher(const QUrl &url, double debounceSeconds, double retryIntervalSeconds,
                                         std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_path(url.toLocalFile())
    , m_onChange(std::move(onChange))
    , m_pendingFire(singleShotTimer(debounceSeconds, this))
    , m_retry(singleShotTimer(retryIntervalSeconds, this))
{
    connect(m_pendingFire, &QTimer::timeout, this, &UploadFolderWatcher::fire);
    connect(m_retry, &QTimer::timeout, this, &UploadFolderWatcher::reopen);
    start();
}

UploadFolderWatcher::~UploadFolderWatcher()
{
    stop();
}

const QUrl &UploadFolderWatcher::url() const
{
    return m_url;
}

bool UploadFolderWatcher::isWatching() const
{
    return m_source != nullptr;
}

void UploadFolderWatcher::start()
{
    if (m_stopped)
        return;
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        m_retry->start();
        return;
    }
    // IN_ONLYDIR: a file that took the folder's name is no folder to watch; wait for the folder.
    if (m_path.isEmpty() || inotify_add_watch(fd, QFile::encodeName(m_path).constData(),
                                              entryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        ::close(fd);
        m_retry->start();
        return;
    }
    m_fd = fd;
    m_source = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_source, &QSocketNotifier::activated, this, &UploadFolderWatcher::readEvents);
}

void UploadFolderWatcher::readEvents()
{
    if (!m_source)
        return;
    bool changed = false;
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
            changed = lost = true;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // A queue overflow lost events we cannot know: something changed.
            changed = true;
            if (event->mask & lossEvents)
                lost = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (changed)
        m_pendingFire->start();
    if (lost) {
        closeSource();
        m_retry->start();
    }
}

void UploadFolderWatcher::closeSource()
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

void UploadFolderWatcher::fire()
{
    if (!m_stopped && m_onChange)
        m_onChange();
}

void UploadFolderWatcher::reopen()
{
    if (m_stopped || m_source)
        return;
    start();
    // The folder may have been filled while nobody watched it.
    if (m_source)
        m_pendingFire->start();
}

void UploadFolderWatcher::stop()
{
    m_stopped = true;
    m_pendingFire->stop();
    m_retry->stop();
    closeSource();
}
