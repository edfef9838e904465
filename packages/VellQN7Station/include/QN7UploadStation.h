#pragma once

#include "DoneUploadsModel.h"
#include "QN7AccountCheck.h"
#include "QN7HalfPairFlag.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7DoneIndex.h"
#include "QN7UploadCounts.h"
#include "QN7UploadHealth.h"
#include "QN7UploadLogLevel.h"
#include "QN7UploadPrefs.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <optional>
#include <set>

class QN7UploadError;
class QN7UploadQueue;
class UploadFolderWatcher;

// One upload destination: turns the stored settings into the queue's configuration, keeps the
// user's run wish, watches the upload and done folders, checks the account with the service and
// holds uploads while the service refuses them, and publishes counts and one health verdict.
// Lives on the main thread for the life of the process.
//
// Every line it, its queue or its account check writes goes to the log function it was given;
// it never writes to the log facade itself.
class QN7UploadStation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wantsRunning READ wantsRunning WRITE setWantsRunning NOTIFY wantsRunningChanged)
    Q_PROPERTY(bool running READ wantsRunning WRITE setRunning NOTIFY wantsRunningChanged)
    Q_PROPERTY(int maxConcurrentPhotos READ maxConcurrentPhotos WRITE setMaxConcurrentPhotos)
    Q_PROPERTY(int maxConcurrentMovies READ maxConcurrentMovies WRITE setMaxConcurrentMovies)

public:
    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;

    // Folder watch times: quiet time before a change is reported, and how often a folder that is
    // gone is looked for again.
    static constexpr double watchDebounceSeconds = 0.75;
    static constexpr double watchRetrySeconds = 2.0;
    // All changes of the health inputs within this time lead to one recompute.
    static constexpr int healthDelayMs = 500;
    // How long a quit waits for moves into the done folder that are under way.
    static constexpr int moveWaitAtQuitMs = 3000;

    QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, bool checksAccount, LogFunction log,
                     QObject *parent = nullptr);
    ~QN7UploadStation() override;

    const QN7UploadPrefs &prefs() const { return m_prefs; }
    const QString &setID() const { return m_setID; }
    QN7UploadQueue *queue() const { return m_queue; }
    QN7AccountCheck *account() const { return m_account; }
    bool checksAccount() const { return m_checksAccount; }
    UploadFolderWatcher *forUploadWatcher() const { return m_forUploadWatcher.get(); }
    UploadFolderWatcher *doneWatcher() const { return m_doneWatcher.get(); }

    bool wantsRunning() const { return m_wantsRunning; }
    // Only stores and notifies; the run wish takes effect through setRunning().
    void setWantsRunning(bool on);
    // The hold reason; present while uploads are held.
    const std::optional<QString> &accountHold() const { return m_accountHold; }
    // The check key of the configuration the last refused upload was sent under.
    const std::optional<QString> &refusedKey() const { return m_refusedKey; }
    const QN7UploadHealth &health() const { return m_health; }
    // Why the settings store could not read its file at start (the built-in settings are then
    // in use); none when it read cleanly.
    std::optional<QString> settingsProblem() const;
    const QN7UploadCounts &counts() const { return m_counts; }

    int maxConcurrentPhotos() const;
    int maxConcurrentMovies() const;
    QN7ImportCollision importCollision() const;
    QN7DoneCollision doneCollision() const;

    // ---- the user's settings ----
    void setRunning(bool on);
    void setMaxConcurrentPhotos(int n); // clamped to 1...8
    void setMaxConcurrentMovies(int n); // clamped to 1...3
    void setImportCollision(QN7ImportCollision policy);
    void setDoneCollision(QN7DoneCollision policy);
    // Rebuilds the configuration from the stored settings and applies it.
    void applySettings();
    // Lists the upload folder again and refreshes the done list.
    void refresh();
    void recheckAccount();

    // ---- holds ----
    // A failed upload that the service refused (HTTP 401 or 403).
    static bool isRefusal(const QN7UploadError &error);
    void hold(const QString &reason);
    void release();
    void onAccountCheck(const QN7AccountCheck::State &state);
    void recomputeHealth();

    // ---- half pairs, added files, done-folder actions ----
    // Flags of the waiting movies and thumbnails, keyed by the row's id (its path).
    const QHash<QString, QN7HalfPairFlag> &halfPairFlags() const { return m_halfPairFlags; }
    // One sweep of the half-pair watch; the station runs one every sweep interval by itself.
    void sweepHalfPairs();
    // How often the watch sweeps, how long a half waits before it is flagged, and how long the
    // thumbnail helper may take (2 s, 30 s and 20 s; tests shorten them).
    void setHalfPairTiming(int sweepMs, int waitMs, int thumbnailLimitMs);

    // Status text of adding files and of the done-folder actions.
    const std::optional<QString> &importMessage() const { return m_importMessage; }
    // Imports dropped files and folders: file URLs only, folders expanded to their files, the
    // partner of each movie or thumbnail beside it added. The future ends cancelled when no
    // import ran, carries the QN7ImportError when the import threw, else the result.
    QFuture<QN7ImportResult> addFiles(const QList<QUrl> &urls);
    // Stops a running expansion and the running import before its next unit.
    void cancelImport();
    std::optional<QN7ImportProgress> importState() const;
    // Every account label the views offer: the current one and those of the done records.
    QStringList accountOptions() const;
    // The one-line summary of an import ("Added 3 · 1 renamed"), numbers in the user's locale.
    static QString importSummary(const QN7ImportResult &result);
    static bool isDirectory(const QUrl &url);

    // How a done file is removed; by default it goes to the Trash. Called off the main thread.
    using RemoveFunction = std::function<bool(const QString &path, QString *error)>;
    void setRemoveDoneFile(RemoveFunction remove);
    static bool trashDoneFile(const QString &path, QString *error);
    static constexpr const char *moveToTrashTitle = "Move to Trash";
    // Progress (completed, total) while a Move to Trash runs.
    const std::optional<std::pair<int, int>> &removeProgress() const { return m_removeProgress; }
    int removalRefreshCount() const { return m_removalRefreshCount; }
    // The done actions take the chosen entries as the done files' URLs (a movie by its movie
    // file, whose thumbnail goes along). Each future ends when the action is over.
    QFuture<void> moveToTrash(const QList<QUrl> &doneFiles);
    QFuture<void> uploadAgain(const QList<QUrl> &doneFiles);
    // The entry's files that exist: the file itself, then a movie's thumbnail as the pairing
    // rule finds it in the folder (CLIP.MP4 takes clip.mp4.JPEG).
    static QStringList filesFor(const QString &doneFile, const QStringList &movieExtensions);

signals:
    void wantsRunningChanged();
    void accountHoldChanged();
    void healthChanged();
    void countsChanged();
    void halfPairFlagsChanged();
    void importMessageChanged();
    void removeProgressChanged();
    void removalRefreshCountChanged();

    // ---- done folder and done records ----
public:
    // With a done index, every file the queue moves into the done folder is recorded in it
    // under the account and location it was sent with; the constructor without one keeps none.
    QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, std::shared_ptr<QN7DoneIndex> doneIndex,
                     bool checksAccount, LogFunction log, QObject *parent = nullptr);
    // A done index record stays this long after it was made even when no scan has seen its file.
    static constexpr double donePruneAgeSeconds = 300.0;
    // The done list; refreshDone() asks it to read the done folder.
    DoneUploadsModel *done() const { return m_done; }
    const std::shared_ptr<QN7DoneIndex> &doneIndex() const { return m_doneIndex; }
    // False while the done index is still read (the done list then shows "Reading …"); a
    // station without one has nothing to read. Its end raises doneIndexRevision.
    bool isDoneIndexLoaded() const { return !m_doneIndex || m_doneIndex->isLoaded(); }
    int doneListLimit() const { return m_doneListLimit; }
    void setDoneListLimit(int limit);
    // Raised once by every recording run that added records.
    int doneIndexRevision() const { return m_doneIndexRevision; }
    // The newest done row that the recording has seen.
    const std::optional<QString> &lastRecordedDoneID() const { return m_lastRecordedDoneID; }
    // The record of a done entry, looked up by its exact file name; none without a done index.
    std::optional<QN7DoneRecord> doneRecord(const DoneUploadEntry &entry) const;
    // Records the done rows that reached the done folder since the last run.
    void recordDone();
    // Rereads the done folder (forced: now, else spaced) and, once a scan of it has succeeded,
    // prunes the done index by the names that scan found.
    void refreshDone(bool force);

signals:
    void doneListLimitChanged();
    void doneIndexRevisionChanged();

private:
    void engineLine(const QString &line);
    void handleRefusal(const QN7UploadError &error, const QN7UploadConfig &sentWith);
    void applyRunning();
    void ensureFolders();
    void startWatchers(const QN7UploadConfig &config);
    void scheduleHealth();
    void log(QN7UploadLogLevel level, const QString &line) const;

    QN7UploadPrefs m_prefs;
    QString m_setID;
    bool m_checksAccount;
    LogFunction m_log;
    QN7UploadQueue *m_queue = nullptr;
    QN7AccountCheck *m_account = nullptr;
    std::unique_ptr<UploadFolderWatcher> m_forUploadWatcher;
    std::unique_ptr<UploadFolderWatcher> m_doneWatcher;
    bool m_wantsRunning = false;
    std::optional<QString> m_accountHold;
    std::optional<QString> m_refusedKey;
    // ---- half pairs, added files, done-folder actions ----
    void startThumbnail(const QString &moviePath);
    // Removes the hidden temporary JPEGs a killed run left in the upload folder, first thing on
    // the thumbnail pool.
    void removeThumbnailLeftovers();
    void finishThumbnail(const QString &moviePath, int kind, const QString &why);
    void setImportMessage(const std::optional<QString> &text);
    void setRemoveProgress(const std::optional<std::pair<int, int>> &progress);
    // Imports the files through the queue and logs the outcome; the future as addFiles.
    QFuture<QN7ImportResult> runImport(const QList<QUrl> &urls);
    QHash<QString, QN7HalfPairFlag> m_halfPairFlags;
    QHash<QString, qint64> m_halfPairFirstSeen; // ms since the epoch
    // The waiting halves as of the queue's halves version, and those not yet flagged by when
    // their wait ends (ms since the epoch), earliest first: a sweep with nothing new and
    // nothing due costs nothing.
    quint64 m_halvesVersion = 0;
    bool m_halvesKnown = false;
    QHash<QString, QN7ItemKind> m_waitingHalves;
    std::set<std::pair<qint64, QString>> m_halfPairDue;
    void flagHalf(QHash<QString, QN7HalfPairFlag> &flags, const QString &url, QN7ItemKind kind);
    QSet<QString> m_thumbnailTried;
    QSet<QString> m_thumbnailFailed;
    // Flagged thumbnails whose done folder was looked at for their movie, and those whose movie
    // was there: looked at once per continuous wait.
    QSet<QString> m_movieDoneChecked;
    QSet<QString> m_movieAlreadyDone;
    bool movieAlreadyDone(const QString &thumbnailPath) const;
    QTimer m_halfPairTimer;
    qint64 m_halfPairWaitMs = 30000;
    int m_thumbnailLimitMs = 20000;
    std::optional<QString> m_importMessage;
    QFuture<QList<QUrl>> m_expansion;
    RemoveFunction m_removeDoneFile = &QN7UploadStation::trashDoneFile;
    std::optional<std::pair<int, int>> m_removeProgress;
    int m_removalRefreshCount = 0;
    // ---- done folder and done records ----
    struct SentDone {
        QString id;
        QString fileName;
        QString account;
        QString locationID;
    };
    void startDoneRecords();
    void onUploadDone(const QList<QN7UploadItem> &rows, const QN7UploadConfig &sentWith);
    void doneRowsChanged();
    DoneUploadsModel *m_done = new DoneUploadsModel(this);
    int m_doneListLimit = std::numeric_limits<int>::max();
    std::shared_ptr<QN7DoneIndex> m_doneIndex;
    int m_doneIndexRevision = 0;
    std::optional<QString> m_lastRecordedDoneID;
    // Done rows not yet recorded, newest first, with the destination they were sent to.
    QList<SentDone> m_unrecordedDone;
    bool m_recordDoneQueued = false;
    QN7UploadHealth m_health;
    QN7UploadCounts m_counts;
    QTimer m_healthTimer;
};
