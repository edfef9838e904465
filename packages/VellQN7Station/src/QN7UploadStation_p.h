#pragma once

// The station's inner state, its collaborators and the operations the public side is built on.
// Not part of the station's interface: the station's tests reach it through
// QN7UploadStationPrivate::get().

#include "QN7UploadStation.h"

#include "QN7DoneRecorder.h"
#include "QN7HalfPairWatch.h"
#include "QN7MoveToTrashJob.h"
#include "QN7OwnMoves.h"
#include "UploadFolderWatcher.h"

#include <QFuture>
#include <QSet>
#include <QTimer>

#include <limits>
#include <memory>
#include <optional>

class QN7UploadError;
struct QN7UploadConfig;

class QN7UploadStationPrivate {
public:
    static QN7UploadStationPrivate *get(QN7UploadStation *station) { return station->d.get(); }
    static const QN7UploadStationPrivate *get(const QN7UploadStation *station) { return station->d.get(); }

    QN7UploadStationPrivate(QN7UploadStation *station, const QN7UploadPrefs &prefs, const QString &setID,
                            std::shared_ptr<QN7DoneIndex> doneIndex, bool checksAccount,
                            QN7UploadStation::LogFunction log);

    // Folder watch times: quiet time before a change is reported, and how often a folder that is
    // gone is looked for again.
    static constexpr double watchDebounceSeconds = 0.75;
    static constexpr double watchRetrySeconds = 2.0;
    // All changes of the counts within this time (a frame of the window) lead to one recompute:
    // every view redraws its numbers from that one publication.
    static constexpr int healthDelayMs = 33;
    // How long a quit waits for moves into the done folder that are under way.
    static constexpr int moveWaitAtQuitMs = 3000;
    // A done index record stays this long after it was made even when no scan has seen its file.
    static constexpr double donePruneAgeSeconds = 300.0;

    // ---- state ----
    QN7UploadStation *const q;
    QN7UploadPrefs prefs;
    QString setID;
    bool checksAccount;
    QN7UploadStation::LogFunction logFunction;
    QN7UploadQueue *queue = nullptr;
    QN7AccountCheck *account = nullptr;
    std::unique_ptr<UploadFolderWatcher> forUploadWatcher;
    std::unique_ptr<UploadFolderWatcher> doneWatcher;
    // The watchers whose failure to watch was said, so that its end is said too.
    QSet<const UploadFolderWatcher *> watchProblemsSaid;
    // The queue's moves, told apart from outside changes in the watches' reports.
    QN7OwnMoves ownMoves;
    bool wantsRunning = false;
    std::optional<QString> accountHold;
    // The check key of the configuration the last refused upload was sent under.
    std::optional<QString> refusedKey;
    QN7UploadHealth health;
    QN7UploadCounts counts;
    QTimer healthTimer;
    QN7HalfPairWatch *halfPairs = nullptr;
    std::optional<QString> importMessage;
    QFuture<void> expansion; // the walk of added folders, cancellable
    // How a done file is removed; by default it goes to the Trash. Called off the main thread.
    QN7MoveToTrashJob::RemoveFunction removeDoneFile = &QN7UploadStation::trashDoneFile;
    std::optional<std::pair<int, int>> removeProgress;
    int removalRefreshCount = 0;
    DoneUploadsModel *done;
    int doneListLimit = std::numeric_limits<int>::max();
    std::shared_ptr<QN7DoneIndex> doneIndex;
    QN7DoneRecorder *recorder = nullptr;

    // ---- operations ----
    void log(QN7UploadLogLevel level, const QString &line) const;
    // A failed upload that the service refused (HTTP 401 or 403).
    static bool isRefusal(const QN7UploadError &error);
    void handleRefusal(const QN7UploadError &error, const QN7UploadConfig &sentWith);
    void applyRunning();
    void onAccountCheck(const QN7AccountCheck::State &state);
    void ensureFolders();
    void startWatchers(const QN7UploadConfig &config);
    void scheduleHealth();
    // The done list's failure lines and the done index's load; then the done recorder.
    void startDoneRecords();
    void setImportMessage(const std::optional<QString> &text);
    void setRemoveProgress(const std::optional<std::pair<int, int>> &progress);
    // Imports the files through the queue and logs the outcome; the future as addFiles.
    QFuture<QN7ImportResult> runImport(const QList<QUrl> &urls);

    // ---- for tests ----
    // One sweep of the half-pair watch; the station runs one whenever the queue's halves change
    // and when the next half's wait ends.
    void sweepHalfPairs() { halfPairs->sweep(); }
    // How long a half waits before it is flagged, and how long the thumbnail helper may take (30 s
    // and 20 s; tests shorten them).
    void setHalfPairTiming(int waitMs, int thumbnailLimitMs) { halfPairs->setTiming(waitMs, thumbnailLimitMs); }
    void setRemoveDoneFile(QN7MoveToTrashJob::RemoveFunction remove) { removeDoneFile = std::move(remove); }
    // The newest done row that the recording has seen.
    const std::optional<QString> &lastRecordedDoneID() const { return recorder->lastRecordedID(); }
};
