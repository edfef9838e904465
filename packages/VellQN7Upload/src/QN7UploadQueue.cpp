// The queue object itself: configuration, run switch, rescan timer, kicks and wake-ups.

#include "QN7UploadQueue.h"

#include <QDir>
#include "QN7HttpClient.h"

#include <algorithm>
#include <cmath>

QN7UploadQueue::QN7UploadQueue(const QN7UploadConfig &config, LogFunction log,
                               QN7HttpClient *session, QObject *parent)
    : QObject(parent), m_config(config), m_log(std::move(log)), m_session(session),
      m_uploader(&QN7UploadQueue::wireUpload)
{
    if (!m_session)
        m_session = new QN7HttpClient(this);
    m_progress = new QN7ProgressTracker(qn7SteadyClock(), 250, this);
    connect(m_progress, &QN7ProgressTracker::bytesPerSecondChanged, this,
            &QN7UploadQueue::onBytesPerSecondChanged);
    m_throttle.setSingleShot(true);
    m_throttle.setTimerType(Qt::PreciseTimer);
    connect(&m_throttle, &QTimer::timeout, this, &QN7UploadQueue::listOrSchedule);
}

QN7UploadQueue::~QN7UploadQueue() = default;

void QN7UploadQueue::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

namespace {

QString standardizedFolder(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

void QN7UploadQueue::assignConfig(const QN7UploadConfig &config)
{
    const QN7UploadConfig old = m_config;
    m_config = config;
    if (!(old == config))
        emit configChanged();
    if (differs(old.scanIntervalSeconds, config.scanIntervalSeconds) && m_isRunning)
        restartTimer();
    // Another folder, or other movie extensions (which make other kinds), forgets the index.
    if (standardizedFolder(old.forUploadFolder) != standardizedFolder(config.forUploadFolder)
        || old.movieExtensions != config.movieExtensions) {
        m_index.clear();
        m_stableSet.clear();
        m_hasListed = false;
        m_needsRelist = true;
    }
    m_rowsInSync = false;
}

void QN7UploadQueue::setConfig(const QN7UploadConfig &config)
{
    assignConfig(config);
}

void QN7UploadQueue::setRunning(bool on)
{
    if (on == m_isRunning)
        return;
    m_isRunning = on;
    emit isRunningChanged();
    log(QStringLiteral("QN7 queue ") + (on ? QStringLiteral("started") : QStringLiteral("paused")));
    if (on) {
        restartTimer();
        relistRequest();
    } else {
        delete m_timer;
        m_timer = nullptr;
    }
}

void QN7UploadQueue::kick()
{
    relistRequest();
}

void QN7UploadQueue::setMaxConcurrentPhotos(int n)
{
    const int v = n >= 2 ? n : 1;
    if (v == m_config.maxConcurrentPhotos)
        return;
    QN7UploadConfig c = m_config;
    c.maxConcurrentPhotos = v;
    assignConfig(c);
    log(QStringLiteral("QN7 photos at once: ") + QString::number(v));
    if (m_isRunning)
        relistRequest();
}

void QN7UploadQueue::setMaxConcurrentMovies(int n)
{
    const int v = n >= 2 ? n : 1;
    if (v == m_config.maxConcurrentMovies)
        return;
    QN7UploadConfig c = m_config;
    c.maxConcurrentMovies = v;
    assignConfig(c);
    log(QStringLiteral("QN7 movies at once: ") + QString::number(v));
    if (m_isRunning)
        relistRequest();
}

void QN7UploadQueue::setImportCollision(QN7ImportCollision policy)
{
    if (policy == m_config.importCollision)
        return;
    QN7UploadConfig c = m_config;
    c.importCollision = policy;
    assignConfig(c);
    log(QStringLiteral("QN7 drop of a waiting name: ") + rawValue(policy));
}

void QN7UploadQueue::setDoneCollision(QN7DoneCollision policy)
{
    if (policy == m_config.doneCollision)
        return;
    QN7UploadConfig c = m_config;
    c.doneCollision = policy;
    assignConfig(c);
    log(QStringLiteral("QN7 name already in done: ") + rawValue(policy));
}

void QN7UploadQueue::relistRequest()
{
    m_needsRelist = true;
    if (m_processing) {
        wakeWaiters();
        return;
    }
    if (m_passPosted)
        return;
    m_passPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_passPosted = false;
            runPass(true);
        },
        Qt::QueuedConnection);
}

void QN7UploadQueue::restartTimer()
{
    delete m_timer;
    m_timer = nullptr;
    const double s = m_config.scanIntervalSeconds;
    // NaN gives 0.5 too; a day is the longest interval a timer is given.
    const double interval = std::min((s > 0.5) ? s : 0.5, 86400.0);
    m_timer = new QTimer(this);
    m_timer->setInterval(int(std::llround(interval * 1000.0)));
    connect(m_timer, &QTimer::timeout, this, &QN7UploadQueue::relistRequest);
    m_timer->start();
}

void QN7UploadQueue::wakeWaiters()
{
    if (m_step != PassStep::waiting || m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(this, &QN7UploadQueue::resumeAfterWait, Qt::QueuedConnection);
}

void QN7UploadQueue::setSourceFolderProblem(const std::optional<QString> &text)
{
    if (text == m_sourceFolderProblem)
        return;
    m_sourceFolderProblem = text;
    emit sourceFolderProblemChanged();
}

void QN7UploadQueue::setImportProgress(const std::optional<QN7ImportProgress> &progress)
{
    if (progress == m_importProgress)
        return;
    m_importProgress = progress;
    emit importProgressChanged();
}

void QN7UploadQueue::setBytesPerSecond(double value)
{
    const bool changed = std::isnan(value) || std::isnan(m_bytesPerSecond) || value != m_bytesPerSecond;
    m_bytesPerSecond = value;
    if (changed)
        emit bytesPerSecondChanged();
}
