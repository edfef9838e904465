#pragma once

#include "DoneUploadsModel.h"
#include "QN7AccountCheck.h"
#include "QN7DoneIndex.h"
#include "QN7HalfPairFlag.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7UploadCounts.h"
#include "QN7UploadHealth.h"
#include "QN7UploadLogLevel.h"
#include "QN7UploadPrefs.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QN7UploadQueue;
class QN7UploadStationPrivate;

// One upload destination: turns the stored settings into the queue's configuration, keeps the
// user's run wish, watches the upload and done folders, checks the account with the service and
// holds uploads while the service refuses them, and publishes counts and one health verdict.
// Lives on the main thread for the life of the process.
//
// Every line it, its queue or its account check writes goes to the log function it was given;
// it never writes to the log facade itself. Its inner state and its collaborators (the half-pair
// watch, the done recorder, the done-folder jobs) live in QN7UploadStationPrivate.
class QN7UploadStation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wantsRunning READ wantsRunning WRITE setWantsRunning NOTIFY wantsRunningChanged)
    // The run switch as a person sets it: it reads the wish, and writing it stores and applies
    // the wish (setRunning). Whether the queue runs now is queue()->isRunning(): a hold keeps it
    // paused while this reads true.
    Q_PROPERTY(bool running READ wantsRunning WRITE setRunning NOTIFY wantsRunningChanged)
    Q_PROPERTY(int maxConcurrentPhotos READ maxConcurrentPhotos WRITE setMaxConcurrentPhotos)
    Q_PROPERTY(int maxConcurrentMovies READ maxConcurrentMovies WRITE setMaxConcurrentMovies)

public:
    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;

    // With a done index, every file the queue moves into the done folder is recorded in it
    // under the account and location it was sent with; the constructor without one keeps none.
    QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, std::shared_ptr<QN7DoneIndex> doneIndex,
                     bool checksAccount, LogFunction log, QObject *parent = nullptr);
    QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, bool checksAccount, LogFunction log,
                     QObject *parent = nullptr);
    ~QN7UploadStation() override;

    // ---- what it holds ----
    const QN7UploadPrefs &prefs() const;
    const QString &setID() const;
    QN7UploadQueue *queue() const;
    QN7AccountCheck *account() const;
    bool checksAccount() const;
    // The done list; refreshDone() asks it to read the done folder.
    DoneUploadsModel *done() const;
    const std::shared_ptr<QN7DoneIndex> &doneIndex() const;

    // ---- run wish, settings, holds and health ----
    bool wantsRunning() const;
    // Only stores and notifies; the run wish takes effect through setRunning().
    void setWantsRunning(bool on);
    void setRunning(bool on);
    int maxConcurrentPhotos() const;
    int maxConcurrentMovies() const;
    QN7ImportCollision importCollision() const;
    QN7DoneCollision doneCollision() const;
    void setMaxConcurrentPhotos(int n); // clamped to 1...8
    void setMaxConcurrentMovies(int n); // clamped to 1...3
    void setImportCollision(QN7ImportCollision policy);
    void setDoneCollision(QN7DoneCollision policy);
    // Rebuilds the configuration from the stored settings and applies it.
    void applySettings();
    // Lists the upload folder again, sends once more what a done folder could not take, and
    // refreshes the done list (the "Rescan" button).
    void refresh();
    void recheckAccount();
    // Why the settings store could not read its file at start (the built-in settings are then
    // in use); none when it read cleanly.
    std::optional<QString> settingsProblem() const;
    // The hold reason; present while uploads are held.
    const std::optional<QString> &accountHold() const;
    void hold(const QString &reason);
    void release();
    // The verdict and the counts are published together, at most once a frame (a switch, a hold
    // or the folder's readability at once), and both are in place before healthChanged or
    // countsChanged goes out. Every view that shows a count reads it here, so what shows at one
    // moment agrees.
    const QN7UploadHealth &health() const;
    const QN7UploadCounts &counts() const;
    void recomputeHealth();

    // ---- half pairs and added files ----
    // Flags of the waiting movies and thumbnails, keyed by the row's id (its path).
    const QHash<QString, QN7HalfPairFlag> &halfPairFlags() const;
    // Status text of adding files and of the done-folder actions.
    const std::optional<QString> &importMessage() const;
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

    // ---- done folder and done records ----
    // False while the done index is still read (the done list then shows "Reading …"); a
    // station without one has nothing to read. Its end raises doneIndexRevision.
    bool isDoneIndexLoaded() const;
    int doneListLimit() const;
    void setDoneListLimit(int limit);
    // Raised once by every recording run that added records.
    int doneIndexRevision() const;
    // The record of a done entry, looked up by its exact file name; none without a done index.
    std::optional<QN7DoneRecord> doneRecord(const DoneUploadEntry &entry) const;
    // Records the done rows that reached the done folder since the last run.
    void recordDone();
    // Rereads the done folder (forced: now, else spaced) and, once a scan of it has succeeded,
    // prunes the done index by the names that scan found.
    void refreshDone(bool force);

    // ---- done-folder actions ----
    static constexpr const char *moveToTrashTitle = "Move to Trash";
    // How a done file is removed by default: to the Trash. Called off the main thread.
    static bool trashDoneFile(const QString &path, QString *error);
    // Progress (completed, total) while a Move to Trash runs.
    const std::optional<std::pair<int, int>> &removeProgress() const;
    int removalRefreshCount() const;
    // The done actions take the chosen entries as the done files' URLs (a movie by its movie
    // file, whose thumbnail goes along). Each future ends when the action is over.
    QFuture<void> moveToTrash(const QList<QUrl> &doneFiles);
    QFuture<void> uploadAgain(const QList<QUrl> &doneFiles);

Q_SIGNALS:
    void wantsRunningChanged();
    void accountHoldChanged();
    void healthChanged();
    void countsChanged();
    void halfPairFlagsChanged();
    void importMessageChanged();
    void removeProgressChanged();
    void removalRefreshCountChanged();
    void doneListLimitChanged();
    void doneIndexRevisionChanged();

private:
    friend class QN7UploadStationPrivate;
    std::unique_ptr<QN7UploadStationPrivate> d;
};
