// The queue's face and its run control: configuration, run switch, rescan timer, kicks and
// wake-ups. The work itself is done by the collaborators the private part holds.

#include "QN7UploadQueue_p.h"

#include "QN7HttpClient.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

QN7UploadQueue::QN7UploadQueue(const QN7UploadConfig &config, LogFunction log, QN7HttpClient *session, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<QN7UploadQueuePrivate>(this, config, std::move(log), session))
{
}

QN7UploadQueue::~QN7UploadQueue()
{
    // Jobs go before the index and the model they report to.
    qDeleteAll(d->jobs);
    // Emptied as well, so that nothing torn down later finds pointers to deleted jobs.
    d->jobs.clear();
}

QN7UploadQueuePrivate::QN7UploadQueuePrivate(QN7UploadQueue *queue, const QN7UploadConfig &c,
                                             QN7UploadQueue::LogFunction log, QN7HttpClient *client)
    : q(queue)
    , config(c)
    , logFunction(std::move(log))
    , session(client)
    , retries(c.retryDelaySeconds)
{
    // A client made here is a child of this object and goes with it; one passed in keeps the
    // parent it has.
    if (!session)
        session = new QN7HttpClient(this);
    // The model reads the index through this pointer and makes its rows through the callback, so
    // it must not outlive either.
    model = new QN7QueueModel(
        &index, [this](const QN7Entry &e) { return makeItem(e); }, this);
    progress = new QN7ProgressTracker(qn7SteadyClock(), 250, this);
    connect(progress, &QN7ProgressTracker::bytesPerSecondChanged, this,
            [this](double value) { setBytesPerSecond(value); });
    throttle.setSingleShot(true);
    throttle.setTimerType(Qt::PreciseTimer);
    connect(&throttle, &QTimer::timeout, this, &QN7UploadQueuePrivate::listOrSchedule);
    // An alarm that goes off while paused is dropped; setRunning(true) asks for a relist anyway.
    connect(&stableDue, &QN7StableDue::due, this, [this] {
        if (isRunning)
            relistRequest();
    });
    doneProblem = QN7FolderLister::doneFolderProblem(config);
    // A relist moves the halves' version once per file: those who follow them hear it once.
    index.setHalvesListener([this, posted = std::make_shared<bool>(false)] {
        // The first change raises the flag and posts one call; those that follow find it raised
        // and return, so a thousand changed files in one relist give one signal. The flag is
        // shared because the listener and the posted call both need it.
        if (std::exchange(*posted, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, posted] {
                *posted = false;
                // The flag is down again by now, so a change made by a slot posts a new call.
                Q_EMIT q->waitingHalvesChanged();
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadQueue::finishMovesInFlight(int waitMs)
{
    // The order matters: the lanes finish their moves first, then the results are delivered, and
    // what that delivery starts is waited for last. With waitMs 3000 the three waits add up to
    // 4000 ms at most; with -1 each waits without limit.
    WorkerPools::pool(WorkerPools::Pool::moveLanes)->waitForDone(waitMs);
    WorkerPools::pool(WorkerPools::Pool::move)->waitForDone(std::min(waitMs, 500));
    // A finished move posts its result to the application object.
    if (QCoreApplication *app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    // Recording them let their intents go, on the same pool.
    WorkerPools::pool(WorkerPools::Pool::move)->waitForDone(std::min(waitMs, 500));
}

void QN7UploadQueue::setRecordRelease(RecordRelease whenRecorded)
{
    d->recordRelease = std::move(whenRecorded);
}

void QN7UploadQueue::setDoneRecords(DoneRecords records)
{
    d->doneRecords = std::move(records);
}

QN7UploadQueuePrivate::~QN7UploadQueuePrivate()
{
    // As a child the model would be deleted by the QObject base, which runs after the members are
    // destroyed, the index among them. Deleting it here lets it go while the index still exists.
    delete model;
    model = nullptr;
}

// ---- the face -------------------------------------------------------------------------------

const QN7UploadConfig &QN7UploadQueue::config() const
{
    return d->config;
}
bool QN7UploadQueue::isRunning() const
{
    return d->isRunning;
}
QList<QN7UploadItem> QN7UploadQueue::rows() const
{
    return d->model->rows();
}
QN7QueueModel *QN7UploadQueue::model() const
{
    return d->model;
}
const QList<QN7UploadItem> &QN7UploadQueue::recentlyDone() const
{
    return d->model->doneRows();
}
double QN7UploadQueue::bytesPerSecond() const
{
    return d->bytesPerSecond;
}
const std::optional<QN7ImportProgress> &QN7UploadQueue::importProgress() const
{
    return d->importProgress;
}
const std::optional<QString> &QN7UploadQueue::sourceFolderProblem() const
{
    return d->sourceFolderProblem;
}
bool QN7UploadQueue::hasListed() const
{
    return d->pass.hasListed();
}
bool QN7UploadQueue::isIdle() const
{
    return !d->pass.busy();
}
QHash<QString, QN7ItemKind> QN7UploadQueue::waitingHalves() const
{
    return d->index.unpairedHalves();
}
quint64 QN7UploadQueue::waitingHalvesVersion() const
{
    return d->index.halvesVersion();
}

QN7UploadQueue::RowCounts QN7UploadQueue::rowCounts() const
{
    const QN7FolderIndex &index = d->index;
    // A photo's or a movie's row shows its job's state; a movie's only while a thumbnail is
    // indexed for it (else it waits for one). Running wins over failed.
    auto showsJob = [&](const QString &key) {
        // A job or failure whose file has left the index has no row; counting it would make the
        // waiting number below too small.
        const QN7Entry *e = index.find(key);
        return e &&
               (e->kind == QN7ItemKind::photo || (e->kind == QN7ItemKind::movie && index.thumbnailFor(e->pairKey)));
    };
    RowCounts c;
    for (auto it = d->jobs.cbegin(); it != d->jobs.cend(); ++it)
        c.sending += showsJob(it.key()) ? 1 : 0;
    // The hash gives failures in no useful order, so the message to show is that of the lowest
    // index position; -1 means none found yet.
    qsizetype firstPos = -1;
    const QHash<QString, QN7RetryBook::Failure> &failures = d->retries.failures();
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        // A failed file that is being sent again was counted as sending already.
        if (d->jobs.contains(it.key()) || !showsJob(it.key()))
            continue;
        ++c.failed;
        const qsizetype pos = index.position(it.key());
        if (firstPos < 0 || pos < firstPos) {
            firstPos = pos;
            c.firstFailure = it->message;
        }
    }
    // Waiting is what remains, so a movie without its thumbnail is in it: 10 photos and 4 movies
    // with 3 sending and 1 failed leave 10.
    c.waiting = int(index.count(QN7ItemKind::photo) + index.count(QN7ItemKind::movie)) - c.sending - c.failed;
    c.loneThumbnails = int(index.loneThumbnailCount());
    c.photos = int(index.count(QN7ItemKind::photo));
    c.movies = int(index.count(QN7ItemKind::movie));
    c.thumbnails = int(index.count(QN7ItemKind::movieThumbnail));
    return c;
}

std::optional<qint64> QN7UploadQueue::listedModified(const QString &path) const
{
    // Starts as unknown, so a path found nowhere and a file whose date is not known both answer
    // none. A size record wins over the index entry.
    qint64 mdate = QN7Entry::unknownTime;
    if (const auto rec = d->index.sizeSeen().constFind(path); rec != d->index.sizeSeen().cend())
        mdate = rec->mdate;
    else if (const QN7Entry *e = d->index.find(path))
        mdate = e->mdate;
    if (mdate == QN7Entry::unknownTime)
        return std::nullopt;
    return mdate / 1000000;
}
int QN7UploadQueue::maxConcurrentPhotos() const
{
    return d->config.maxConcurrentPhotos;
}
int QN7UploadQueue::maxConcurrentMovies() const
{
    return d->config.maxConcurrentMovies;
}
QN7ImportCollision QN7UploadQueue::importCollision() const
{
    return d->config.importCollision;
}
QN7DoneCollision QN7UploadQueue::doneCollision() const
{
    return d->config.doneCollision;
}

QSharedPointer<QN7ItemProgress> QN7UploadQueue::progressObject(const QString &path)
{
    return d->progressObject(path);
}

void QN7UploadQueue::setConfig(const QN7UploadConfig &config)
{
    d->assignConfig(config);
}
void QN7UploadQueue::kick()
{
    d->relistRequest();
}
void QN7UploadQueue::retryHeld()
{
    // The holds are released before the rows are refreshed, so the rows show the new state. The
    // relist is asked for even when nothing was held.
    const QStringList released = d->retries.releaseHolds();
    for (const QString &key : released)
        d->updateHold(key);
    if (!released.isEmpty())
        d->model->refreshAll();
    d->relistRequest();
}
void QN7UploadQueue::wakeWaiters()
{
    d->wakeWaiters();
}

void QN7UploadQueue::setRunning(bool on)
{
    if (on == d->isRunning)
        return;
    // Changed before the signal, so a slot that asks isRunning() gets the new value.
    d->isRunning = on;
    Q_EMIT isRunningChanged();
    d->log(QStringLiteral("QN7 queue ") + (on ? QStringLiteral("started") : QStringLiteral("paused")));
    if (on) {
        d->restartTimer();
        // What the last listing knew is sent at once, each job's files looked at first; the walk
        // follows behind.
        if (d->pass.hasListed())
            d->pass.setIndex(QN7PassState::Index::listedBefore);
        d->relistRequest();
    } else {
        // Stops both timed causes of a new pass, the periodic walk and the stable alarm. Jobs
        // already sending are not cancelled here.
        delete d->timer;
        d->timer = nullptr;
        d->stableDue.disarm();
    }
}

void QN7UploadQueue::setMaxConcurrentPhotos(int n)
{
    // At least one at a time: 0 and -5 both become 1.
    const int v = n >= 2 ? n : 1;
    if (v == d->config.maxConcurrentPhotos)
        return;
    // A changed copy goes through assignConfig(), so the signal, the retry delay and the rows are
    // handled in one place for each setting.
    QN7UploadConfig c = d->config;
    c.maxConcurrentPhotos = v;
    d->assignConfig(c);
    d->log(QStringLiteral("QN7 photos at once: ") + QString::number(v));
    // A raised limit can so be used at once; while paused, setRunning(true) asks for the relist.
    if (d->isRunning)
        d->relistRequest();
}

void QN7UploadQueue::setMaxConcurrentMovies(int n)
{
    // The same floor as for photos: anything below 2 is 1.
    const int v = n >= 2 ? n : 1;
    if (v == d->config.maxConcurrentMovies)
        return;
    QN7UploadConfig c = d->config;
    c.maxConcurrentMovies = v;
    d->assignConfig(c);
    d->log(QStringLiteral("QN7 movies at once: ") + QString::number(v));
    if (d->isRunning)
        d->relistRequest();
}

void QN7UploadQueue::setImportCollision(QN7ImportCollision policy)
{
    if (policy == d->config.importCollision)
        return;
    QN7UploadConfig c = d->config;
    c.importCollision = policy;
    d->assignConfig(c);
    d->log(QStringLiteral("QN7 drop of a waiting name: ") + rawValue(policy));
}

void QN7UploadQueue::setDoneCollision(QN7DoneCollision policy)
{
    if (policy == d->config.doneCollision)
        return;
    QN7UploadConfig c = d->config;
    c.doneCollision = policy;
    // assignConfig() compares the old rule with the new one and releases the held files.
    d->assignConfig(c);
    d->log(QStringLiteral("QN7 name already in done: ") + rawValue(policy));
}

// ---- run control ----------------------------------------------------------------------------

void QN7UploadQueuePrivate::log(const QString &line) const
{
    // The log function may be unset, and calling an empty std::function throws.
    if (logFunction)
        logFunction(line);
}

namespace {

// Cleaned so that two spellings of one folder compare equal: "/a/b/" and "/a/./b" both give
// "/a/b". Without this a mere trailing slash would make assignConfig() forget the index.
QString standardizedFolder(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

bool differs(double a, double b)
{
    // NaN counts as changed even against NaN, which costs a timer restart at worst.
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

void QN7UploadQueuePrivate::assignConfig(const QN7UploadConfig &c)
{
    // The old value is kept because the steps below compare against it, while slots of
    // configChanged already read the new one.
    const QN7UploadConfig old = config;
    config = c;
    if (!(old == c))
        Q_EMIT q->configChanged();
    // Restarted only for a new interval: a restart counts from zero, so doing it for other
    // settings would put off the next walk.
    if (differs(old.scanIntervalSeconds, c.scanIntervalSeconds) && isRunning)
        restartTimer();
    retries.setRetryDelay(c.retryDelaySeconds);
    doneProblem = QN7FolderLister::doneFolderProblem(c);
    // A move that could not be done may work into another done folder or under another rule.
    if (standardizedFolder(old.doneFolder) != standardizedFolder(c.doneFolder) || old.doneCollision != c.doneCollision)
        for (const QString &key : retries.releaseHolds())
            updateHold(key);
    // Another folder, or other movie extensions (which make other kinds), forgets the index.
    if (standardizedFolder(old.forUploadFolder) != standardizedFolder(c.forUploadFolder) ||
        old.movieExtensions != c.movieExtensions) {
        // Index and sightings go together, as the sightings hold paths found under the old
        // settings.
        index.clear();
        pruneProgressObjects();
        stableDue.clearSightings();
        // Before the first listing there is nothing to mark as forgotten.
        if (pass.hasListed())
            pass.setIndex(QN7PassState::Index::unlisted);
        // This only notes that a listing is owed; a pass is posted by relistRequest().
        pass.owe();
    }
    // The next attempt shown in failed rows follows the retry delay.
    model->refreshAll();
}

void QN7UploadQueuePrivate::relistRequest()
{
    // Noted before the checks, so the wish is kept also when no new pass can be posted now. A busy
    // pass is woken, one already posted will do, and otherwise one is posted: ten kicks in a row
    // give one pass.
    pass.owe();
    if (pass.busy()) {
        wakeWaiters();
        return;
    }
    if (pass.step() == QN7PassState::Step::posted)
        return;
    pass.enter(QN7PassState::Step::posted);
    // Queued, so the pass runs from the event loop and not inside the caller, which may be a slot
    // or a setter.
    QMetaObject::invokeMethod(
        this, [this] { runPass(true); }, Qt::QueuedConnection);
}

void QN7UploadQueuePrivate::restartTimer()
{
    // Deleting null is harmless, so this serves the first start as well as a changed interval.
    delete timer;
    timer = nullptr;
    const double s = config.scanIntervalSeconds;
    // NaN gives 0.5 too; a day is the longest interval a timer is given.
    const double interval = std::min((s > 0.5) ? s : 0.5, 86400.0);
    timer = new QTimer(this);
    // 0.2 s gives 500 ms and 2.5 s gives 2500 ms. The longest, 86400000 ms, still fits an int.
    timer->setInterval(int(std::llround(interval * 1000.0)));
    // The timer repeats, and each tick goes through relistRequest(), so a tick during a long pass
    // does not start a second one.
    connect(timer, &QTimer::timeout, this, &QN7UploadQueuePrivate::relistRequest);
    timer->start();
}

void QN7UploadQueuePrivate::wakeWaiters()
{
    // One posted step at a time: a wake-up that finds one posted adds nothing.
    if (pass.step() == QN7PassState::Step::listing && isRunning) {
        // The changed step is what holds back further wake-ups: it matches neither test here until
        // the posted call moves it on.
        pass.enter(QN7PassState::Step::listingWoken);
        QMetaObject::invokeMethod(this, &QN7UploadQueuePrivate::scheduleDuringListing, Qt::QueuedConnection);
        return;
    }
    // A listing while paused ends here too. A waiting pass, on the other hand, is resumed whether
    // the queue runs or not.
    if (pass.step() != QN7PassState::Step::waiting)
        return;
    pass.enter(QN7PassState::Step::waitingWoken);
    QMetaObject::invokeMethod(this, &QN7UploadQueuePrivate::resumeAfterWait, Qt::QueuedConnection);
}

void QN7UploadQueuePrivate::setSourceFolderProblem(const std::optional<QString> &text)
{
    // Two unset values are equal, so a listing that finds the folder in order again and again
    // sends no signal; going from none to a text, or back, does.
    if (text == sourceFolderProblem)
        return;
    sourceFolderProblem = text;
    Q_EMIT q->sourceFolderProblemChanged();
}

void QN7UploadQueuePrivate::setImportProgress(const std::optional<QN7ImportProgress> &value)
{
    // The same rule for imports: stored and told only when it differs.
    if (value == importProgress)
        return;
    importProgress = value;
    Q_EMIT q->importProgressChanged();
}

void QN7UploadQueuePrivate::setBytesPerSecond(double value)
{
    // A comparison with NaN cannot show that nothing changed, so NaN on either side counts as a
    // change and is told.
    const bool changed = std::isnan(value) || std::isnan(bytesPerSecond) || value != bytesPerSecond;
    bytesPerSecond = value;
    if (changed)
        Q_EMIT q->bytesPerSecondChanged();
}
