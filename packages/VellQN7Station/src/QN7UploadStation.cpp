#include "QN7UploadStation.h"

#include "LogText.h"
#include "PlatformPaths.h"
#include "QN7QueueModel.h"
#include "QN7UploadError.h"
#include "QN7UploadQueue.h"
#include "SettingsStore.h"
#include "UploadFolderWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using Key = QN7UploadPrefs::Key;

QN7UploadStation::QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID,
                                   std::shared_ptr<QN7DoneIndex> doneIndex, bool checksAccount, LogFunction log,
                                   QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_setID(setID)
    , m_checksAccount(checksAccount)
    , m_log(std::move(log))
    , m_doneIndex(std::move(doneIndex))
{
    const QN7UploadConfig config = m_prefs.config();
    ensureFolders();
    // The engine's lines go straight to the log function: the queue never keeps the station
    // alive through its log.
    m_queue = new QN7UploadQueue(
        config,
        [log = m_log](const QString &line) {
            if (log)
                log(QN7UploadLogLevel::info, line);
        },
        nullptr, this);
    // A refusal is handled inside the engine's failure step, so the queue is paused before its
    // next scheduling step.
    connect(m_queue, &QN7UploadQueue::uploadFailed, this, &QN7UploadStation::handleRefusal, Qt::DirectConnection);
    // The done index saves itself at quit, before this runs: a move that ends during the quit (a
    // SIGTERM just after the service's answer) is taken in here and the index saved once more, so
    // the photo it moved into done is not left there without its record.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            m_queue->finishMovesInFlight(moveWaitAtQuitMs);
            if (m_doneIndex)
                m_doneIndex->flush();
        });
    QPointer<QN7UploadQueue> queue(m_queue);
    m_account =
        new QN7AccountCheck([queue] { return queue ? queue->config() : QN7UploadConfig(); }, m_log, nullptr, this);

    m_wantsRunning = m_prefs.isRunning();
    m_queue->setRunning(m_wantsRunning && config.hasServer());

    this->log(QN7UploadLogLevel::info,
              QStringLiteral("Uploads: ") + config.account + QLatin1Char('/') + config.locationID +
                  QStringLiteral(" → ") + config.baseURL.toString(QUrl::RemoveUserInfo) +
                  QStringLiteral(", watching ") + QDir::cleanPath(config.forUploadFolder.toLocalFile()) +
                  QStringLiteral(", running=") +
                  (m_queue->isRunning() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!config.hasServer())
        this->log(QN7UploadLogLevel::error, QN7UploadConfig::noServerText());
    startWatchers(config);
    removeThumbnailLeftovers();
    m_queue->kick();
    refreshDone(true);
    startDoneRecords();

    m_halfPairTimer.setInterval(2000);
    connect(&m_halfPairTimer, &QTimer::timeout, this, &QN7UploadStation::sweepHalfPairs);
    m_halfPairTimer.start();

    QPointer<QN7UploadStation> self(this);
    m_account->setOnResult([self](const QN7AccountCheck::State &state) {
        if (self)
            self->onAccountCheck(state);
    });
    if (m_checksAccount)
        m_account->check();

    m_healthTimer.setSingleShot(true);
    m_healthTimer.setInterval(healthDelayMs);
    connect(&m_healthTimer, &QTimer::timeout, this, &QN7UploadStation::recomputeHealth);
    QN7QueueModel *rows = m_queue->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, &QN7UploadStation::scheduleHealth);
    connect(rows, &QAbstractItemModel::dataChanged, this, &QN7UploadStation::scheduleHealth);
    connect(rows, &QAbstractItemModel::modelReset, this, &QN7UploadStation::scheduleHealth);
    connect(m_account, &QN7AccountCheck::stateChanged, this, &QN7UploadStation::scheduleHealth);
    connect(this, &QN7UploadStation::accountHoldChanged, this, &QN7UploadStation::scheduleHealth);
    connect(this, &QN7UploadStation::wantsRunningChanged, this, &QN7UploadStation::scheduleHealth);
    recomputeHealth();
}

QN7UploadStation::~QN7UploadStation()
{
    // The watchers report into the queue; they go first.
    m_forUploadWatcher.reset();
    m_doneWatcher.reset();
}

void QN7UploadStation::log(QN7UploadLogLevel level, const QString &line) const
{
    if (m_log)
        m_log(level, line);
}

std::optional<QString> QN7UploadStation::settingsProblem() const
{
    const SettingsStore *store = m_prefs.defaults();
    if (!store || store->readError().isEmpty())
        return std::nullopt;
    return store->readError();
}

int QN7UploadStation::maxConcurrentPhotos() const
{
    return m_queue->maxConcurrentPhotos();
}
int QN7UploadStation::maxConcurrentMovies() const
{
    return m_queue->maxConcurrentMovies();
}
QN7ImportCollision QN7UploadStation::importCollision() const
{
    return m_queue->importCollision();
}
QN7DoneCollision QN7UploadStation::doneCollision() const
{
    return m_queue->doneCollision();
}

void QN7UploadStation::setWantsRunning(bool on)
{
    if (on == m_wantsRunning)
        return;
    m_wantsRunning = on;
    emit wantsRunningChanged();
}

// ---- settings -------------------------------------------------------------------------------

void QN7UploadStation::setRunning(bool on)
{
    setWantsRunning(on);
    m_prefs.defaults()->setValue(m_prefs.key(Key::isRunning), on);
    log(QN7UploadLogLevel::info,
        QStringLiteral("Uploading ") + (on ? QStringLiteral("started") : QStringLiteral("paused")));
    applyRunning();
    if (on)
        m_queue->kick();
}

void QN7UploadStation::setMaxConcurrentPhotos(int n)
{
    const int v = std::clamp(n, 1, 8);
    m_prefs.defaults()->setValue(m_prefs.key(Key::maxConcurrentPhotos), v);
    m_queue->setMaxConcurrentPhotos(v);
    log(QN7UploadLogLevel::info, QStringLiteral("Photos at once: ") + QString::number(v));
}

void QN7UploadStation::setMaxConcurrentMovies(int n)
{
    const int v = std::clamp(n, 1, 3);
    m_prefs.defaults()->setValue(m_prefs.key(Key::maxConcurrentMovies), v);
    m_queue->setMaxConcurrentMovies(v);
    log(QN7UploadLogLevel::info, QStringLiteral("Movies at once: ") + QString::number(v));
}

void QN7UploadStation::setImportCollision(QN7ImportCollision policy)
{
    m_prefs.defaults()->setValue(m_prefs.key(Key::importCollision), rawValue(policy));
    m_queue->setImportCollision(policy);
}

void QN7UploadStation::setDoneCollision(QN7DoneCollision policy)
{
    m_prefs.defaults()->setValue(m_prefs.key(Key::doneCollision), rawValue(policy));
    m_queue->setDoneCollision(policy);
}

void QN7UploadStation::applySettings()
{
    const QN7UploadConfig config = m_prefs.config();
    ensureFolders();
    const QN7UploadConfig &current = m_queue->config();
    const bool foldersChanged =
        current.forUploadFolder != config.forUploadFolder || current.doneFolder != config.doneFolder;
    const bool hadServer = current.hasServer();
    m_queue->setConfig(config);
    if (hadServer && !config.hasServer())
        log(QN7UploadLogLevel::error, QN7UploadConfig::noServerText());
    // Held for want of a server, uploads start the moment a usable address is stored.
    applyRunning();
    scheduleHealth();
    m_queue->kick();
    if (m_checksAccount)
        m_account->checkIfChanged();
    if (foldersChanged) {
        startWatchers(config);
        refreshDone(true);
    }
}

void QN7UploadStation::refresh()
{
    m_queue->kick();
    refreshDone(true);
}

void QN7UploadStation::recheckAccount()
{
    m_account->recheck();
}

void QN7UploadStation::ensureFolders()
{
    for (const Key key : {Key::forUploadFolder, Key::doneFolder}) {
        if (!m_prefs.isUnset(key))
            continue;
        const QString path = QDir::cleanPath(m_prefs.folderURL(key).toLocalFile());
        if (path.isEmpty() || QFileInfo(path).isDir())
            continue;
        const int error = PlatformPaths::makeFolderErrno(path);
        if (error != 0)
            log(QN7UploadLogLevel::error, QStringLiteral("Can't create ") + path + QStringLiteral(" — ") +
                                              QString::fromLocal8Bit(strerror(error)));
    }
}

void QN7UploadStation::startWatchers(const QN7UploadConfig &config)
{
    m_forUploadWatcher.reset();
    m_doneWatcher.reset();
    m_forUploadWatcher =
        std::make_unique<UploadFolderWatcher>(config.forUploadFolder, watchDebounceSeconds, watchRetrySeconds);
    connect(m_forUploadWatcher.get(), &UploadFolderWatcher::changed, this, [this] { m_queue->kick(); });
    m_doneWatcher = std::make_unique<UploadFolderWatcher>(config.doneFolder, watchDebounceSeconds, watchRetrySeconds);
    connect(m_doneWatcher.get(), &UploadFolderWatcher::changed, this, [this] {
        if (!m_removeProgress)
            refreshDone(false);
    });
}

// ---- holds ----------------------------------------------------------------------------------

bool QN7UploadStation::isRefusal(const QN7UploadError &error)
{
    const std::optional<int> status = error.httpStatus();
    return status == 401 || status == 403;
}

void QN7UploadStation::handleRefusal(const QN7UploadError &error, const QN7UploadConfig &sentWith)
{
    if (!isRefusal(error))
        return;
    // The detail is the error as shown: "HTTP 401", or "HTTP 403: " and the service's words,
    // which are outside text: a control character becomes a blank, so words stay apart.
    const QString detail = controlCharactersAsSpaces(error.description());
    m_refusedKey = QN7AccountCheck::checkKey(sentWith);
    hold(QStringLiteral("the server refused the account / location (") + detail + QLatin1Char(')'));
}

void QN7UploadStation::hold(const QString &reason)
{
    if (!m_accountHold)
        log(QN7UploadLogLevel::error,
            QStringLiteral("Uploads held: ") + reason +
                QStringLiteral(". Files wait in forUpload — fix the account / location, or press ↻ to check again."));
    if (m_accountHold != reason) {
        m_accountHold = reason;
        emit accountHoldChanged();
    }
    applyRunning();
}

void QN7UploadStation::release()
{
    if (!m_accountHold && !m_refusedKey)
        return;
    const bool wasHeld = m_accountHold.has_value();
    if (wasHeld)
        log(QN7UploadLogLevel::info, QStringLiteral("Uploads resumed: account / location accepted"));
    m_refusedKey.reset();
    m_accountHold.reset();
    if (wasHeld)
        emit accountHoldChanged();
    applyRunning();
}

void QN7UploadStation::applyRunning()
{
    // Without a server nothing is sent, so nothing fails and nothing is retried.
    const bool should = m_wantsRunning && !m_accountHold && m_queue->config().hasServer();
    if (m_queue->isRunning() != should)
        m_queue->setRunning(should);
}

void QN7UploadStation::onAccountCheck(const QN7AccountCheck::State &state)
{
    switch (state.kind()) {
    case QN7AccountCheck::State::Kind::invalid:
        hold(QStringLiteral("account / location not recognised (") + state.text() + QLatin1Char(')'));
        break;
    case QN7AccountCheck::State::Kind::valid:
        release();
        break;
    case QN7AccountCheck::State::Kind::unreachable:
        if (!(m_refusedKey && *m_refusedKey == QN7AccountCheck::checkKey(m_queue->config())))
            release();
        break;
    case QN7AccountCheck::State::Kind::checking:
    case QN7AccountCheck::State::Kind::noServer:
        // No server is the configuration's own hold (applyRunning), not the service's verdict.
        break;
    }
}

// ---- counts and health ----------------------------------------------------------------------

void QN7UploadStation::scheduleHealth()
{
    if (!m_healthTimer.isActive())
        m_healthTimer.start();
}

void QN7UploadStation::recomputeHealth()
{
    // Counted from the queue's index: building every row for this cost the whole backlog.
    const QN7UploadQueue::RowCounts rows = m_queue->rowCounts();
    const QN7UploadCounts counts{rows.sending, rows.waiting, rows.failed};
    const QString &firstFailure = rows.firstFailure;
    std::optional<QString> unreachable;
    if (m_account->state().kind() == QN7AccountCheck::State::Kind::unreachable)
        unreachable = m_account->state().text();
    const QN7UploadHealth health =
        m_wantsRunning && !m_queue->config().hasServer()
            ? QN7UploadHealth::noServer(QN7UploadConfig::noServerText())
            : QN7UploadHealth::verdict(counts, firstFailure, m_wantsRunning, m_accountHold, unreachable);
    if (!(health == m_health)) {
        m_health = health;
        emit healthChanged();
    }
    if (!(counts == m_counts)) {
        m_counts = counts;
        emit countsChanged();
    }
}
