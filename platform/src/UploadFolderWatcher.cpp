/*
 * Watches one local folder and reports its changes in debounced batches. Events from the watch are
 * merged into m_changes, and fire() hands them out once the folder has been quiet for the debounce
 * interval. When the folder cannot be opened or is lost, the retry timer leads through reopen()
 * back to start() until the watch is open again.
 */
#include "UploadFolderWatcher.h"

#include "InotifyFolderWatch.h"

#include <QTimer>

#include <climits>
#include <utility>

namespace {

int milliseconds(double seconds)
{
    // Rounds to the nearest millisecond and caps at INT_MAX: 0.25 s gives 250, 0.0004 s gives 0,
    // and a zero, negative or NaN value gives 0.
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
                                         QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_path(url.toLocalFile())
    , m_watch(new InotifyFolderWatch(this))
    , m_pendingFire(singleShotTimer(debounceSeconds, this))
    , m_retry(singleShotTimer(retryIntervalSeconds, this))
{
    connect(m_watch, &InotifyFolderWatch::eventsRead, this, &UploadFolderWatcher::onEvents);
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
    return m_watch->isOpen();
}

void UploadFolderWatcher::start()
{
    if (m_stopped)
        return;
    const std::optional<QString> failure = m_watch->open(m_path);
    if (!failure) {
        if (!m_lastError.isEmpty()) {
            m_lastError.clear();
            Q_EMIT watchingAgain();
        }
        return;
    }
    // The timer is single-shot, so each failed attempt has to arm the next one.
    m_retry->start();
    const QString message = QStringLiteral("cannot watch %1: %2").arg(m_path, *failure);
    // Retries that fail for the same reason stay silent; the text is reported again only if it
    // changes or the watch has worked in between.
    if (message != m_lastError) {
        m_lastError = message;
        // Queued, so that the first failure, met in the constructor, reaches those who connect
        // right after it.
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                if (!m_stopped)
                    Q_EMIT error(message);
            },
            Qt::QueuedConnection);
    }
}

void UploadFolderWatcher::onEvents(const FolderEntryChanges &changes, bool folderLost)
{
    if (!changes.isEmpty()) {
        m_changes.merge(changes);
        // Restarts a running countdown, so a burst of events ends in one signal.
        m_pendingFire->start();
    }
    if (folderLost)
        m_retry->start();
}

void UploadFolderWatcher::fire()
{
    // Emptied before the signal goes out, so changes merged while a slot runs belong to the next
    // batch.
    const FolderEntryChanges changes = std::exchange(m_changes, {});
    if (!m_stopped)
        Q_EMIT changed(changes);
}

void UploadFolderWatcher::reopen()
{
    if (m_stopped || m_watch->isOpen())
        return;
    start();
    // The folder may have been filled while nobody watched it.
    if (m_watch->isOpen()) {
        m_changes.unknown = true;
        m_pendingFire->start();
    }
}

void UploadFolderWatcher::stop()
{
    // Set first and not reset here: start() and reopen() then do nothing, and an error still
    // queued is dropped.
    m_stopped = true;
    m_changes = {};
    m_pendingFire->stop();
    m_retry->stop();
    m_watch->close();
}
