#pragma once

#include "QN7DoneCollision.h"
#include "QN7ImportCollision.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7ItemKind.h"
#include "QN7ItemProgress.h"
#include "QN7MovedJob.h"
#include "QN7UploadConfig.h"
#include "QN7UploadError.h"
#include "QN7UploadItem.h"

#include <QFuture>
#include <QHash>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QN7HttpClient;
class QN7QueueModel;
class QN7UploadQueuePrivate;

// The upload engine: watches the upload folder, sends every stable photo and movie pair to the
// service under the photo and movie limits, retries failures and moves sent files into the done
// folder. One per destination, confined to the main thread.
//
// Work happens in passes: a pass lists the folder on a worker when a listing was asked for,
// starts what may start, waits until a job ends or a relist is asked for, and ends when it
// started nothing and nothing runs. The queue is idle when no pass runs; it then says so with
// idle(), so no caller has to poll the rows.
class QN7UploadQueue : public QObject {
    Q_OBJECT

public:
    using LogFunction = std::function<void(const QString &)>;

    // Without a client the queue makes its own.
    explicit QN7UploadQueue(const QN7UploadConfig &config, LogFunction log = {}, QN7HttpClient *session = nullptr,
                            QObject *parent = nullptr);
    ~QN7UploadQueue() override;

    // ---- observable state ----
    const QN7UploadConfig &config() const;
    bool isRunning() const;
    // The rows: files in path order, then the recently done items (a copy; views attach to
    // model() instead).
    QList<QN7UploadItem> rows() const;
    QN7QueueModel *model() const;
    // Done rows, newest first, at most 100.
    const QList<QN7UploadItem> &recentlyDone() const;
    double bytesPerSecond() const;
    const std::optional<QN7ImportProgress> &importProgress() const;
    const std::optional<QString> &sourceFolderProblem() const;
    // A listing of the upload folder has been taken in since the start (or since the folder
    // changed): until then the counts know nothing of the files already there.
    bool hasListed() const;
    // Files waiting for their partner (movies without a thumbnail, thumbnails without a movie)
    // by path, with their kinds; costs what it returns.
    QHash<QString, QN7ItemKind> waitingHalves() const;
    // Moves on whenever a waiting half may have come, gone or changed; while it stands still,
    // waitingHalves() and listedModified() give what they gave before.
    quint64 waitingHalvesVersion() const;
    // The modification time (ms since the epoch) that the last listing saw for a file.
    std::optional<qint64> listedModified(const QString &path) const;

    // What the rows of the upload folder's files show, counted from the index and the running
    // and failed jobs, without making a row: photos and movies by their state (thumbnails left
    // out), the thumbnails that wait for their movie, and the message of the first failed row;
    // and the listed files by kind, whatever their state.
    struct RowCounts {
        int sending = 0;
        int waiting = 0; // queued, or waiting for a partner
        int failed = 0;
        int loneThumbnails = 0;
        QString firstFailure;
        int photos = 0;
        int movies = 0;
        int thumbnails = 0; // paired or not
        bool operator==(const RowCounts &) const = default;
    };
    RowCounts rowCounts() const;
    // No pass runs: nothing is being sent or moved, and nothing that may start now waits.
    bool isIdle() const;

    // The byte progress of one file, for its row view: the same object until a job of that file
    // ends or the file leaves the rows.
    QSharedPointer<QN7ItemProgress> progressObject(const QString &path);

    int maxConcurrentPhotos() const;
    int maxConcurrentMovies() const;
    QN7ImportCollision importCollision() const;
    QN7DoneCollision doneCollision() const;

    // ---- run control ----
    void setConfig(const QN7UploadConfig &config);
    void setRunning(bool on);
    // Asks for a listing and a pass, whether running or not (a paused queue lists but sends
    // nothing).
    void kick();
    // The person asks again (Rescan): jobs held by a failure that trying again could not mend
    // (a done folder that cannot take them) are tried once more, with a listing and a pass; those
    // the service took are moved, not sent again.
    void retryHeld();
    void setMaxConcurrentPhotos(int n);
    void setMaxConcurrentMovies(int n);
    void setImportCollision(QN7ImportCollision policy);
    void setDoneCollision(QN7DoneCollision policy);
    // Resumes a waiting pass (posted; never runs the pass inside the caller).
    void wakeWaiters();
    // For the quit: waits up to waitMs for the moves into the done folder that are under way and
    // takes in their results, which the ended event loop would no longer deliver, so the files
    // they moved are reported done before the program ends. A move still going after that is
    // finished by the next start from its intent record.
    void finishMovesInFlight(int waitMs);
    // A move's record protects its files until their done records are made; it may go only once
    // those are on disk. Whoever makes them sets this: it is handed the record's release, to run
    // (on any thread) once the records made so far are durable. Without it a record goes as soon
    // as the move is reported.
    using RecordRelease = std::function<void(std::function<void()> release)>;
    void setRecordRelease(RecordRelease whenRecorded);
    // A move a stop cut short after its done records were made must not be recorded again (under
    // the account and time of the restart). Whoever keeps them sets this: `whenReadable` runs its
    // argument once the records can be asked (at once when they are read already), `recordedBy`
    // says whether the file at `target` holds the record that the move `move` made (each done
    // record carries its move's identity: no clock decides), and `settled` follows once the
    // start has asked all it will. Without it every finished move is recorded.
    struct DoneRecords {
        std::function<void(std::function<void()> then)> whenReadable;
        std::function<bool(const QString &target, const QUuid &move)> recordedBy;
        std::function<void()> settled;
    };
    void setDoneRecords(DoneRecords records);

    // ---- import of dropped files ----
    // Plans the drop, copies every unit beside its place and moves it in, registering the new
    // files and waking the pass as it goes. The future carries the result, or a QN7ImportError
    // when an import runs already or the upload folder cannot be created.
    QFuture<QN7ImportResult> importFiles(const QList<QUrl> &urls);
    // Stops the running import before its next unit; nothing when none runs. Logs nothing.
    void cancelImport();
    bool importCancelRequested() const;

Q_SIGNALS:
    void configChanged();
    void isRunningChanged();
    void recentlyDoneChanged();
    void bytesPerSecondChanged();
    void importProgressChanged();
    void sourceFolderProblemChanged();
    // A listing has been taken in (hasListed() is true now).
    void listed();
    // A pass has ended: nothing started, nothing running.
    void idle();
    // An upload failed, right after its "QN7 FAIL " line was logged; `sentWith` is the
    // configuration it was sent under. The station recognises refusals by this, not by the text.
    void uploadFailed(const QN7UploadError &error, const QN7UploadConfig &sentWith);
    // A job's files reached the done folder: their new done rows (the first file of the job
    // first) and the configuration they were sent under, emitted just before
    // recentlyDoneChanged(). The station records done files by this, so a record names the
    // account and location the file really went to. `move` names the move that put them there
    // and, when their move came later than the service's answer (a move tried again, or one a
    // start finished after a stop), when the service took them; invalid when it followed it.
    void uploadDone(const QList<QN7UploadItem> &rows, const QN7UploadConfig &sentWith, const QN7MovedJob &move);
    // The waiting halves (waitingHalves(), listedModified()) may have changed: once after each
    // batch of changes, at the next turn of the event loop.
    void waitingHalvesChanged();

private:
    friend class QN7UploadQueuePrivate;
    std::unique_ptr<QN7UploadQueuePrivate> d;
};
