#pragma once

// The queue's inner state and its pass machine. Not part of the engine's interface: the queue's
// tests and benchmarks reach it through QN7UploadQueuePrivate::get().

#include "QN7UploadQueue.h"

#include "QN7AcceptedUpload.h"
#include "QN7Entry.h"
#include "QN7FolderIndex.h"
#include "QN7FolderLister.h"
#include "QN7LoggedCondition.h"
#include "QN7LoggedNames.h"
#include "QN7MoveJournal.h"
#include "QN7PassState.h"
#include "QN7ProgressTracker.h"
#include "QN7QueueModel.h"
#include "QN7RetryBook.h"
#include "QN7StableDue.h"
#include "QN7UploadJob.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QN7ImportRunner;

class QN7UploadQueuePrivate : public QObject {
    Q_OBJECT

public:
    static QN7UploadQueuePrivate *get(QN7UploadQueue *queue) { return queue->d.get(); }
    static const QN7UploadQueuePrivate *get(const QN7UploadQueue *queue) { return queue->d.get(); }

    QN7UploadQueuePrivate(QN7UploadQueue *queue, const QN7UploadConfig &config, QN7UploadQueue::LogFunction log,
                          QN7HttpClient *session);
    ~QN7UploadQueuePrivate() override;

    // ---- state ----
    QN7UploadQueue *q;
    QN7UploadConfig config;
    bool isRunning = false;
    double bytesPerSecond = 0;
    std::optional<QN7ImportProgress> importProgress;
    std::optional<QString> sourceFolderProblem;
    QN7UploadQueue::LogFunction logFunction;
    QN7HttpClient *session = nullptr;
    // What every job is handed besides the configuration: its request time-outs and limits.
    QN7Wire::UploadOptions uploadOptions;
    QN7UploadJob::Uploader uploader; // empty: the wire
    // Where moves into the done folder record their intents; the first listing finishes or
    // undoes what a stop left there.
    QString moveJournalFolder = QN7MoveJournal::defaultFolder();
    QN7LoggedCondition journalProblem;           // said once per cause, and again when moves are recorded
    QN7UploadQueue::RecordRelease recordRelease; // empty: records go once their moves are reported
    QN7UploadQueue::DoneRecords doneRecords;     // empty: every move recovery finished is recorded
    QTimer *timer = nullptr;

    QN7FolderIndex index;
    QN7QueueModel *model = nullptr;
    QN7RetryBook retries;
    // Running jobs by their primary file, until their files have been moved.
    QHash<QString, QN7UploadJob *> jobs;
    // The running jobs that only move files the service took before: what it took.
    QHash<QString, std::shared_ptr<const QN7AcceptedUpload>> movingAgain;
    int runningMovies = 0;
    QHash<QString, QDateTime> lastAttempt;
    // Jobs started in this pass: one that left no failure does not start again before the
    // next pass.
    QSet<QString> attemptedThisPass;

    QN7ProgressTracker *progress = nullptr;
    QSet<QString> progressPaths; // files whose progress object a view asked for

    // listing, and what it has told the log
    QN7LoggedCondition listingProblem;
    QN7LoggedCondition doneProblemSaid;
    std::optional<QString> doneProblem; // as of the last listing or configuration
    QN7LoggedNames badNames;
    QN7LoggedNames notRegular;
    QN7LoggedCondition folderGone;
    QSet<QString> removedDuringListing;
    QHash<QString, QN7Entry> addedDuringListing;
    QN7Nanos lastScanAt = std::numeric_limits<qint64>::min() / 2;

    // the pass machine: its step, the walk it owes, and how far the index stands on a walk
    QN7PassState pass;
    quint64 relistGeneration = 0;
    QTimer throttle;
    // Files the listings (or the queue's own looks) saw change, and the alarm for the earliest
    // of them to come due: its upload then starts at the stable time, not at the next periodic
    // scan, after a look at that file alone.
    QN7StableDue stableDue;
    // Files the queue looked at itself while a listing ran: found stable, or seen changed (the
    // listing's older sighting must not undo what the queue saw).
    QSet<QString> promotedDuringListing;
    QSet<QString> changedDuringListing;

    QN7ImportRunner *importer = nullptr; // made on first use

    // ---- operations ----
    void log(const QString &line) const;
    void assignConfig(const QN7UploadConfig &config);
    void relistRequest();
    void restartTimer();
    void wakeWaiters();
    void setSourceFolderProblem(const std::optional<QString> &text);
    void setImportProgress(const std::optional<QN7ImportProgress> &progress);
    void setBytesPerSecond(double value);

    // the pass
    void runPass(bool relistFirst);
    void listOrSchedule();
    void startRelist();
    struct RelistResult {
        quint64 generation = 0;
        QString folder;
        QStringList movieExtensions;
        QN7FolderLister::Comparison comparison;
        std::optional<QString> problem;
        QStringList badNames;
        std::optional<QN7MoveJournal::Recovery> recovery;
        QStringList notRegular;
        bool missing = false;
    };
    void finishRelist(RelistResult result);
    void applyStability(const QN7FolderLister::Comparison &c);
    void applyEntries(QN7FolderLister::Comparison &c);
    void armStableDue(const QN7FolderLister::Comparison &c);
    // Schedules from what is known before the walk a relist request asked for, when a start or a
    // file that came due makes that worth it.
    bool scheduleAhead();
    bool dueNow(QN7Nanos now) const;
    // Looks at files that came due, oldest first, until `want` of them are found stable or the
    // look-up budget is spent.
    void promoteDue(int want, QN7Nanos now);
    // Whether a file still has the size and time recorded for it; a changed file starts its
    // stable time over, a vanished one leaves the index.
    bool holdsStill(const QString &path, QN7Nanos now);
    bool jobHoldsStill(const QN7Job &job, QN7Nanos now);
    void dropVanished(const QString &path);
    void scheduleDuringListing();
    void scheduleStep();
    void resumeAfterWait();
    void endPass();
    // Starts what may start now; returns the primary files of the started jobs.
    QStringList schedule();

    // the index, as the queue changes it
    void removeEntry(const QString &path);
    // Registers a media file that an import has just placed in the upload folder.
    void fileAdded(const QString &path);
    // Drops a file that has just left the upload folder.
    void fileRemoved(const QString &path);
    // Whether a job's primary file is held back from the waiting files.
    void updateHold(const QString &key);
    QN7UploadItem makeItem(const QN7Entry &entry) const;
    void refreshJobRows(const QN7Job &job);

    // jobs
    void startJob(const QN7Job &job);
    void jobFinished(QN7UploadJob *job, const QN7UploadJob::Outcome &outcome);
    void recordDone(const QN7UploadJob &job, const QN7DoneMove::Result &moved, const QN7AcceptedUpload *before);
    // Done rows for files that now lie at `destinations`; emits uploadDone with `sentWith` and
    // `move`.
    void addDoneRows(const QList<QN7Entry> &files, const QList<std::optional<QString>> &destinations,
                     const QN7UploadConfig &sentWith, const QN7MovedJob &move);
    void applyRecovery(const QN7MoveJournal::Recovery &recovery);
    // Records the files of the moves recovery finished that the done records lack, says so, and
    // lets their move records go.
    void recordRecovered(const QList<QN7MoveJournal::Recovered> &done);
    // Removes the temporaries of moves cut short that no record names, on a worker at low
    // priority; logs what it removed.
    void sweepLooseTemporaries(const QN7LooseTemporaries &loose);
    // Lets the move records go once the done records just made are durable, after syncing the
    // folders whose removals they protect (kept while one of those syncs fails).
    void releaseMoveRecords(const QStringList &records, const QStringList &syncFirst = {});
    // One job of a batch's kept record is recorded as done: once its done records are durable,
    // marks it so in the record, or, for the record's last job, syncs `syncFirst` and lets the
    // record go (kept while one of those syncs fails).
    void settleMoveRecord(const std::shared_ptr<QN7MoveJournal::KeptRecord> &intent, int job,
                          const QStringList &syncFirst);

    // progress
    QSharedPointer<QN7ItemProgress> progressObject(const QString &path);
    void dropProgressObject(const QString &path);
    void pruneProgressObjects();

    // import
    QN7ImportRunner *importRunner();
    void wakeForImport();
};
