#include "QN7UploadStation_p.h"

#include "LogText.h"
#include "PlatformPaths.h"
#include "QN7QueueModel.h"
#include "QN7UploadError.h"
#include "QN7UploadQueue.h"
#include "SettingsStore.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cstring>

using Key = QN7UploadPrefs::Key;

QN7UploadStationPrivate::QN7UploadStationPrivate(QN7UploadStation *station, const QN7UploadPrefs &prefs,
                                                 const QString &setID, std::shared_ptr<QN7DoneIndex> doneIndex,
                                                 bool checksAccount, QN7UploadStation::LogFunction log)
    : q(station)
    , prefs(prefs)
    , setID(setID)
    , checksAccount(checksAccount)
    , logFunction(std::move(log))
    , done(new DoneUploadsModel(station))
    , doneIndex(std::move(doneIndex))
{
}

QN7UploadStation::QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID,
                                   std::shared_ptr<QN7DoneIndex> doneIndex, bool checksAccount, LogFunction log,
                                   QObject *parent)
    : QObject(parent)
    , d(std::make_unique<QN7UploadStationPrivate>(this, prefs, setID, std::move(doneIndex), checksAccount,
                                                  std::move(log)))
{
    const QN7UploadConfig config = d->prefs.config();
    d->ensureFolders();
    // The engine's lines go straight to the log function: the queue never keeps the station
    // alive through its log.
    d->queue = new QN7UploadQueue(
        config,
        [log = d->logFunction](const QString &line) {
            if (log)
                log(QN7UploadLogLevel::info, line);
        },
        nullptr, this);
    QN7UploadQueue *queue = d->queue;
    // A refusal is handled inside the engine's failure step, so the queue is paused before its
    // next scheduling step.
    connect(
        queue, &QN7UploadQueue::uploadFailed, this,
        [this](const QN7UploadError &error, const QN7UploadConfig &sentWith) { d->handleRefusal(error, sentWith); },
        Qt::DirectConnection);
    // The done index saves itself at quit, before this runs: a move that ends during the quit (a
    // SIGTERM just after the service's answer) is taken in here and the index saved once more, so
    // the photo it moved into done is not left there without its record.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            d->queue->finishMovesInFlight(QN7UploadStationPrivate::moveWaitAtQuitMs);
            if (d->doneIndex)
                d->doneIndex->flush();
            // Their records go once their done records are synced, both on the move pool.
            WorkerPools::pool(WorkerPools::Pool::move)->waitForDone(500);
        });
    QPointer<QN7UploadQueue> guarded(queue);
    d->account = new QN7AccountCheck([guarded] { return guarded ? guarded->config() : QN7UploadConfig(); },
                                     d->logFunction, nullptr, this);

    d->wantsRunning = d->prefs.isRunning();
    queue->setRunning(d->wantsRunning && config.hasServer());

    d->log(QN7UploadLogLevel::info,
           QStringLiteral("Uploads: ") + config.account + QLatin1Char('/') + config.locationID + QStringLiteral(" → ") +
               config.baseURL.toString(QUrl::RemoveUserInfo) + QStringLiteral(", watching ") +
               QDir::cleanPath(config.forUploadFolder.toLocalFile()) + QStringLiteral(", running=") +
               (queue->isRunning() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!config.hasServer())
        d->log(QN7UploadLogLevel::error, QN7UploadConfig::noServerText());
    d->startWatchers(config);
    d->halfPairs = new QN7HalfPairWatch(queue, d->logFunction, this);
    connect(d->halfPairs, &QN7HalfPairWatch::flagsChanged, this, &QN7UploadStation::halfPairFlagsChanged);
    d->halfPairs->removeThumbnailLeftovers();
    queue->kick();
    refreshDone(true);
    d->startDoneRecords();
    d->halfPairs->start();

    QPointer<QN7UploadStation> self(this);
    d->account->setOnResult([self](const QN7AccountCheck::State &state) {
        if (self)
            self->d->onAccountCheck(state);
    });
    if (d->checksAccount)
        d->account->check();

    d->healthTimer.setSingleShot(true);
    d->healthTimer.setInterval(QN7UploadStationPrivate::healthDelayMs);
    connect(&d->healthTimer, &QTimer::timeout, this, &QN7UploadStation::recomputeHealth);
    auto schedule = [this] { d->scheduleHealth(); };
    QN7QueueModel *rows = queue->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, schedule);
    connect(rows, &QAbstractItemModel::dataChanged, this, schedule);
    connect(rows, &QAbstractItemModel::modelReset, this, schedule);
    connect(d->account, &QN7AccountCheck::stateChanged, this, schedule);
    connect(d->done, &DoneUploadsModel::todayCountChanged, this, schedule);
    connect(d->done, &DoneUploadsModel::totalCountChanged, this, schedule);
    connect(d->done, &DoneUploadsModel::isLoadedChanged, this, schedule);
    // A switch, a hold or an unreadable folder is published at once, ahead of the views that
    // follow the same signal: a footer must not read "Paused" beside a status line that no
    // longer does.
    connect(this, &QN7UploadStation::accountHoldChanged, this, &QN7UploadStation::recomputeHealth);
    connect(this, &QN7UploadStation::wantsRunningChanged, this, &QN7UploadStation::recomputeHealth);
    connect(queue, &QN7UploadQueue::sourceFolderProblemChanged, this, &QN7UploadStation::recomputeHealth);
    // Whoever waits for a listing to count what waits reads it here, published.
    connect(queue, &QN7UploadQueue::listed, this, &QN7UploadStation::recomputeHealth);
    recomputeHealth();
}

QN7UploadStation::QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, bool checksAccount,
                                   LogFunction log, QObject *parent)
    : QN7UploadStation(prefs, setID, nullptr, checksAccount, std::move(log), parent)
{
}

QN7UploadStation::~QN7UploadStation()
{
    // The watchers report into the queue; they go first.
    d->forUploadWatcher.reset();
    d->doneWatcher.reset();
}

void QN7UploadStationPrivate::log(QN7UploadLogLevel level, const QString &line) const
{
    if (logFunction)
        logFunction(level, line);
}

// ---- what it holds --------------------------------------------------------------------------

const QN7UploadPrefs &QN7UploadStation::prefs() const
{
    return d->prefs;
}
const QString &QN7UploadStation::setID() const
{
    return d->setID;
}
QN7UploadQueue *QN7UploadStation::queue() const
{
    return d->queue;
}
QN7AccountCheck *QN7UploadStation::account() const
{
    return d->account;
}
bool QN7UploadStation::checksAccount() const
{
    return d->checksAccount;
}
bool QN7UploadStation::wantsRunning() const
{
    return d->wantsRunning;
}
const std::optional<QString> &QN7UploadStation::accountHold() const
{
    return d->accountHold;
}
const QN7UploadHealth &QN7UploadStation::health() const
{
    return d->health;
}
const QN7UploadCounts &QN7UploadStation::counts() const
{
    return d->counts;
}
const QHash<QString, QN7HalfPairFlag> &QN7UploadStation::halfPairFlags() const
{
    return d->halfPairs->flags();
}

std::optional<QString> QN7UploadStation::settingsProblem() const
{
    const SettingsStore *store = d->prefs.defaults();
    if (!store || store->readError().isEmpty())
        return std::nullopt;
    return store->readError();
}

int QN7UploadStation::maxConcurrentPhotos() const
{
    return d->queue->maxConcurrentPhotos();
}
int QN7UploadStation::maxConcurrentMovies() const
{
    return d->queue->maxConcurrentMovies();
}
QN7ImportCollision QN7UploadStation::importCollision() const
{
    return d->queue->importCollision();
}
QN7DoneCollision QN7UploadStation::doneCollision() const
{
    return d->queue->doneCollision();
}

void QN7UploadStation::setWantsRunning(bool on)
{
    if (on == d->wantsRunning)
        return;
    d->wantsRunning = on;
    Q_EMIT wantsRunningChanged();
}

// ---- settings -------------------------------------------------------------------------------

void QN7UploadStation::setRunning(bool on)
{
    setWantsRunning(on);
    d->prefs.defaults()->setValue(d->prefs.key(Key::isRunning), on);
    d->log(QN7UploadLogLevel::info,
           QStringLiteral("Uploading ") + (on ? QStringLiteral("started") : QStringLiteral("paused")));
    d->applyRunning();
    if (on)
        d->queue->kick();
}

void QN7UploadStation::setMaxConcurrentPhotos(int n)
{
    const int v = std::clamp(n, 1, 8);
    d->prefs.defaults()->setValue(d->prefs.key(Key::maxConcurrentPhotos), v);
    d->queue->setMaxConcurrentPhotos(v);
    d->log(QN7UploadLogLevel::info, QStringLiteral("Photos at once: ") + QString::number(v));
}

void QN7UploadStation::setMaxConcurrentMovies(int n)
{
    const int v = std::clamp(n, 1, 3);
    d->prefs.defaults()->setValue(d->prefs.key(Key::maxConcurrentMovies), v);
    d->queue->setMaxConcurrentMovies(v);
    d->log(QN7UploadLogLevel::info, QStringLiteral("Movies at once: ") + QString::number(v));
}

void QN7UploadStation::setImportCollision(QN7ImportCollision policy)
{
    d->prefs.defaults()->setValue(d->prefs.key(Key::importCollision), rawValue(policy));
    d->queue->setImportCollision(policy);
}

void QN7UploadStation::setDoneCollision(QN7DoneCollision policy)
{
    d->prefs.defaults()->setValue(d->prefs.key(Key::doneCollision), rawValue(policy));
    d->queue->setDoneCollision(policy);
}

void QN7UploadStation::applySettings()
{
    const QN7UploadConfig config = d->prefs.config();
    d->ensureFolders();
    const QN7UploadConfig &current = d->queue->config();
    const bool foldersChanged =
        current.forUploadFolder != config.forUploadFolder || current.doneFolder != config.doneFolder;
    const bool hadServer = current.hasServer();
    d->queue->setConfig(config);
    if (hadServer && !config.hasServer())
        d->log(QN7UploadLogLevel::error, QN7UploadConfig::noServerText());
    // Held for want of a server, uploads start the moment a usable address is stored.
    d->applyRunning();
    d->scheduleHealth();
    d->queue->kick();
    if (d->checksAccount)
        d->account->checkIfChanged();
    if (foldersChanged) {
        d->startWatchers(config);
        refreshDone(true);
    }
}

void QN7UploadStation::refresh()
{
    // A file held by a cause only the person can mend is tried again only when the person asks;
    // one the service took is moved, not sent again.
    d->queue->retryHeld();
    refreshDone(true);
}

void QN7UploadStation::recheckAccount()
{
    d->account->recheck();
}

void QN7UploadStationPrivate::ensureFolders()
{
    for (const Key key : {Key::forUploadFolder, Key::doneFolder}) {
        if (!prefs.isUnset(key))
            continue;
        const QString path = QDir::cleanPath(prefs.folderURL(key).toLocalFile());
        if (path.isEmpty() || QFileInfo(path).isDir())
            continue;
        const int error = PlatformPaths::makeFolderErrno(path);
        if (error != 0)
            log(QN7UploadLogLevel::error, QStringLiteral("Can't create ") + path + QStringLiteral(" — ") +
                                              QString::fromLocal8Bit(strerror(error)));
    }
}

void QN7UploadStationPrivate::startWatchers(const QN7UploadConfig &config)
{
    forUploadWatcher.reset();
    doneWatcher.reset();
    ownMoves.setFolders(config.forUploadFolder.toLocalFile(), config.doneFolder.toLocalFile());
    // The queue's own moves are known already: only what else changed has a folder read again.
    forUploadWatcher =
        std::make_unique<UploadFolderWatcher>(config.forUploadFolder, watchDebounceSeconds, watchRetrySeconds);
    QObject::connect(forUploadWatcher.get(), &UploadFolderWatcher::changed, q,
                     [this](const FolderEntryChanges &changes) {
                         if (!ownMoves.forUploadReportIsOnlyOwnMoves(changes))
                             queue->kick();
                     });
    doneWatcher = std::make_unique<UploadFolderWatcher>(config.doneFolder, watchDebounceSeconds, watchRetrySeconds);
    QObject::connect(doneWatcher.get(), &UploadFolderWatcher::changed, q, [this](const FolderEntryChanges &changes) {
        if (!ownMoves.doneReportIsOnlyOwnMoves(changes) && !removeProgress)
            q->refreshDone(false);
    });
    watchProblemsSaid.clear();
    for (const UploadFolderWatcher *watcher : {forUploadWatcher.get(), doneWatcher.get()}) {
        // Without a watch (inotify used up, say) changes are still found, by the periodic scan
        // only: slower, and the station says so. A folder that is not there is said by the
        // listing already.
        QObject::connect(watcher, &UploadFolderWatcher::error, q, [this, watcher](const QString &message) {
            if (!QFileInfo(watcher->url().toLocalFile()).isDir())
                return;
            watchProblemsSaid.insert(watcher);
            log(QN7UploadLogLevel::error, QStringLiteral("QN7 ") + message +
                                              QStringLiteral(" — changes there are seen only by the periodic scan"));
        });
        QObject::connect(watcher, &UploadFolderWatcher::watchingAgain, q, [this, watcher] {
            if (watchProblemsSaid.remove(watcher))
                log(QN7UploadLogLevel::info,
                    QStringLiteral("QN7 watching ") + watcher->url().toLocalFile() + QStringLiteral(" again"));
        });
    }
}

// ---- holds ----------------------------------------------------------------------------------

bool QN7UploadStationPrivate::isRefusal(const QN7UploadError &error)
{
    const std::optional<int> status = error.httpStatus();
    return status == 401 || status == 403;
}

void QN7UploadStationPrivate::handleRefusal(const QN7UploadError &error, const QN7UploadConfig &sentWith)
{
    if (!isRefusal(error))
        return;
    // The detail is the error as shown: "HTTP 401", or "HTTP 403: " and the service's words,
    // which are outside text: a control character becomes a blank, so words stay apart.
    const QString detail = controlCharactersAsSpaces(error.description());
    refusedKey = QN7AccountCheck::checkKey(sentWith);
    q->hold(QStringLiteral("the server refused the account / location (") + detail + QLatin1Char(')'));
}

void QN7UploadStation::hold(const QString &reason)
{
    if (!d->accountHold)
        d->log(
            QN7UploadLogLevel::error,
            QStringLiteral("Uploads held: ") + reason +
                QStringLiteral(". Files wait in forUpload — fix the account / location, or press ↻ to check again."));
    if (d->accountHold != reason) {
        d->accountHold = reason;
        Q_EMIT accountHoldChanged();
    }
    d->applyRunning();
}

void QN7UploadStation::release()
{
    if (!d->accountHold && !d->refusedKey)
        return;
    const bool wasHeld = d->accountHold.has_value();
    if (wasHeld)
        d->log(QN7UploadLogLevel::info, QStringLiteral("Uploads resumed: account / location accepted"));
    d->refusedKey.reset();
    d->accountHold.reset();
    if (wasHeld)
        Q_EMIT accountHoldChanged();
    d->applyRunning();
}

void QN7UploadStationPrivate::applyRunning()
{
    // Without a server nothing is sent, so nothing fails and nothing is retried.
    const bool should = wantsRunning && !accountHold && queue->config().hasServer();
    if (queue->isRunning() != should)
        queue->setRunning(should);
}

void QN7UploadStationPrivate::onAccountCheck(const QN7AccountCheck::State &state)
{
    switch (state.kind()) {
    case QN7AccountCheck::State::Kind::invalid:
        q->hold(QStringLiteral("account / location not recognised (") + state.text() + QLatin1Char(')'));
        break;
    case QN7AccountCheck::State::Kind::valid:
        q->release();
        break;
    case QN7AccountCheck::State::Kind::unreachable:
        if (!(refusedKey && *refusedKey == QN7AccountCheck::checkKey(queue->config())))
            q->release();
        break;
    case QN7AccountCheck::State::Kind::checking:
    case QN7AccountCheck::State::Kind::noServer:
        // No server is the configuration's own hold (applyRunning), not the service's verdict.
        break;
    }
}

// ---- counts and health ----------------------------------------------------------------------

void QN7UploadStationPrivate::scheduleHealth()
{
    if (!healthTimer.isActive())
        healthTimer.start();
}

void QN7UploadStation::recomputeHealth()
{
    d->healthTimer.stop();
    // Counted from the queue's index: building every row for this cost the whole backlog.
    const QN7UploadQueue::RowCounts rows = d->queue->rowCounts();
    QN7UploadCounts counts{rows.sending, rows.waiting, rows.failed, rows.loneThumbnails,
                           d->queue->sourceFolderProblem().has_value()};
    counts.photos = rows.photos;
    counts.movies = rows.movies;
    counts.files = rows.photos + rows.movies + rows.thumbnails;
    // The done list takes a moved file in the moment the queue lets go of it: read together
    // with the queue's counts, the file is counted once.
    counts.doneLoaded = d->done->isLoaded();
    counts.doneToday = d->done->todayCount();
    counts.doneTotal = d->done->totalCount();
    const QString &firstFailure = rows.firstFailure;
    std::optional<QString> unreachable;
    if (d->account->state().kind() == QN7AccountCheck::State::Kind::unreachable)
        unreachable = d->account->state().text();
    const QN7UploadHealth health =
        d->wantsRunning && !d->queue->config().hasServer()
            ? QN7UploadHealth::noServer(QN7UploadConfig::noServerText())
            : QN7UploadHealth::verdict(counts, firstFailure, d->wantsRunning, d->accountHold, unreachable);
    // Both are in place before either is announced: a view that redraws on one reads the other
    // from the same publication.
    const bool healthMoved = !(health == d->health);
    const bool countsMoved = !(counts == d->counts);
    d->health = health;
    d->counts = counts;
    if (healthMoved)
        Q_EMIT healthChanged();
    if (countsMoved)
        Q_EMIT countsChanged();
}
