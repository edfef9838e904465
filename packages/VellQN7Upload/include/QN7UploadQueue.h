#pragma once

#include "QN7DoneCollision.h"
#include "QN7DoneMove.h"
#include "QN7ImportCollision.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7ItemKind.h"
#include "QN7ItemProgress.h"
#include "QN7ProgressTracker.h"
#include "QN7UploadConfig.h"
#include "QN7UploadItem.h"
#include "QN7Wire.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <limits>
#include <optional>

class QN7ImportRunner;
class QN7HttpClient;

// The upload engine: watches the upload folder, sends every stable photo and movie pair to the
// service under the photo and movie limits, retries failures and moves sent files into the done
// folder. One per destination, confined to the main thread.
//
// Files are identified by their absolute, cleaned local path (not by a URL: building and hashing
// a URL per file costs more than the whole folder walk).
//
// Work happens in passes. A pass is a small state machine driven by the main event loop: it lists
// the folder on a background thread (when a listing was asked for), schedules jobs, then waits
// until a job ends or a relist is requested, and ends when it started nothing and nothing runs.
class QN7UploadQueue : public QObject {
    Q_OBJECT

public:
    using LogFunction = std::function<void(const QString &)>;

    // Monotonic time in nanoseconds (steady clock); used for every interval.
    using Nanos = qint64;
    static constexpr qint64 unknownTime = std::numeric_limits<qint64>::min();

    // One listed media file.
    struct Entry {
        QString path;    // absolute, cleaned: the identity in every map and set
        QString rel;     // path below the upload folder, "/"-separated; the name when outside it
        QN7ItemKind kind = QN7ItemKind::photo;
        QString code;    // customer code
        qint64 size = -1;           // bytes, -1 when unknown
        qint64 mdate = unknownTime; // modification time, ns since the epoch; unknownTime when unknown
        QString name;    // last path component
        QString pairKey; // "" for a photo, rel lower-cased for a movie, rel less its last extension
                         // lower-cased for a movie thumbnail
        QString relKey;  // rel in composed (NFC) form: what the path order compares
        bool relKeyWide = false; // relKey holds surrogates or private-use characters, where
                                 // UTF-16 order and code point order differ

        bool operator==(const Entry &) const = default;

        // Builds an entry for a file at `path` whose kind is already known.
        static Entry make(const QString &path, const QString &rel, QN7ItemKind kind, qint64 size,
                          qint64 mdate, const QString &name = {});
    };

    // Size and modification time as first seen together, and since when.
    struct SizeRecord {
        qint64 size = -1;
        qint64 mdate = unknownTime;
        Nanos since = 0;
        bool operator==(const SizeRecord &) const = default;
    };

    struct Listing {
        QList<Entry> entries;
        // Files (and folders) whose names are not valid UTF-8 or hold a control character, shown
        // with such bytes escaped. They are never listed, so never sent.
        QStringList badNames;
    };

    struct ListingComparison {
        // Every listed entry by path, when `freshComplete`. Made only when the listing is to
        // replace the index (an empty index, or more than 200 files came or went); otherwise
        // the index is patched and a rebuild of the map would be wasted.
        QHash<QString, Entry> fresh;
        bool freshComplete = false;
        QStringList removed;
        QList<Entry> added;
        QSet<QString> stable;
        QHash<QString, SizeRecord> seen;
    };

    // One upload: a photo, or a movie with its paired thumbnail.
    struct Job {
        Entry primary;
        std::optional<Entry> thumbnail;
        QList<Entry> files() const;
        const QString &key() const { return primary.path; }
    };

    struct Failure {
        Nanos at = 0;       // for the retry delay
        QDateTime wallAt;   // for the next attempt shown in the row
        QString message;
    };

    // Performs the upload of one job: reports byte progress and then, exactly once and later
    // from the event loop of the main thread, the outcome. `context` lives as long as the queue.
    using Uploader = std::function<void(const Job &job, const QN7UploadConfig &config,
                                        QN7HttpClient *client, QObject *context,
                                        std::function<void(qint64 sent, qint64 total)> progress,
                                        std::function<void(const QN7UploadOutcome &)> finished)>;

    // Without a client the queue makes its own.
    QN7UploadQueue(const QN7UploadConfig &config, LogFunction log = {},
                   QN7HttpClient *session = nullptr, QObject *parent = nullptr);
    ~QN7UploadQueue() override;

    // ---- observable state ---------------------------------------------------------------
    const QN7UploadConfig &config() const { return m_config; }
    bool isRunning() const { return m_isRunning; }
    const QList<QN7UploadItem> &rows() const { return m_rows; }
    const QList<QN7UploadItem> &recentlyDone() const { return m_recentlyDone; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    const std::optional<QN7ImportProgress> &importProgress() const { return m_importProgress; }
    const std::optional<QString> &sourceFolderProblem() const { return m_sourceFolderProblem; }

    // The byte progress of one file, for its row view: the same object until a job of that file
    // ends or the file leaves the rows.
    QSharedPointer<QN7ItemProgress> progressObject(const QString &path);

    int maxConcurrentPhotos() const { return m_config.maxConcurrentPhotos; }
    int maxConcurrentMovies() const { return m_config.maxConcurrentMovies; }
    QN7ImportCollision importCollision() const { return m_config.importCollision; }
    QN7DoneCollision doneCollision() const { return m_config.doneCollision; }

    // ---- run control ----------------------------------------------------------------------
    void setConfig(const QN7UploadConfig &config);
    void setRunning(bool on);
    // Asks for a listing and a pass, whether running or not (a paused queue lists but sends
    // nothing).
    void kick();
    void setMaxConcurrentPhotos(int n);
    void setMaxConcurrentMovies(int n);
    void setImportCollision(QN7ImportCollision policy);
    void setDoneCollision(QN7DoneCollision policy);
    // Resumes a waiting pass (posted; never runs the pass inside the caller).
    void wakeWaiters();

    // ---- import of dropped files ------------------------------------------------------------
    // Plans the drop, copies every unit beside its place and moves it in, registering the new
    // files and waking the pass as it goes (QN7ImportRunner). The future carries the result,
    // or a QN7ImportError when an import runs already or the upload folder cannot be created.
    QFuture<QN7ImportResult> importFiles(const QList<QUrl> &urls);
    // Stops the running import before its next unit; nothing when none runs. Logs nothing.
    void cancelImport();
    bool importCancelRequested() const;

    // ---- the pass -----------------------------------------------------------------------------
    // Starts a pass unless one runs. The relist request starts it with true; an import that
    // placed files starts it with false.
    void runPass(bool relistFirst);
    bool isProcessing() const { return m_processing; }
    // A listing runs on its worker and its result is not yet applied.
    bool isListing() const { return m_listing; }

    // ---- listing (pure; run on a background thread by the pass) ---------------------------
    // Walks `folder` recursively: hidden items, symbolic links and the tree at `skipTree` (the
    // done folder when it lies inside the upload folder) are left out.
    // `expected` (such as the index's size) only sizes the result up front. `known` (the index)
    // lets a file whose size and modification time match its known entry keep that entry; it
    // must have been listed with the same movie extensions.
    static Listing list(const QString &folder, const QStringList &movieExtensions,
                        const QString &skipTree = {}, qsizetype expected = 0,
                        const QHash<QString, Entry> *known = nullptr);
    // `previousStable` (the stable set the last comparison gave) only lets the result share
    // its sets with the previous ones when little changed: a folder that stays as it is costs no
    // new maps.
    static ListingComparison compare(const QList<Entry> &listing, const QHash<QString, Entry> &index,
                                     const QHash<QString, SizeRecord> &remembered, Nanos now,
                                     double stableSeconds, const QSet<QString> &previousStable = {});
    // Why an existing folder cannot be read ("<strerror> (POSIX <n>)"), none when it can or
    // does not exist.
    static std::optional<QString> folderProblem(const QString &folder);
    // "Can't read <folder> — <problem less its POSIX number>".
    static QString problemText(const QString &problem, const QString &folder);
    // Why sent files cannot be moved into the done folder of `config` without losing or looping
    // them (the done folder is the upload folder or lies inside it); none when they can.
    static std::optional<QString> doneFolderProblem(const QN7UploadConfig &config);

    // ---- folder index and rows (main thread) ------------------------------------------------
    static bool relLess(const QString &a, const QString &b);
    static bool relLess(const Entry &a, const Entry &b);
    void rebuildRows();
    QN7UploadItem makeItem(const Entry &entry) const;
    QN7UploadItem makeItem(const Entry &entry, const QHash<QString, Entry> &movies,
                           const QHash<QString, Entry> &thumbnails) const;
    static void pairMaps(const QList<Entry> &sortedEntries, QHash<QString, Entry> &movies,
                         QHash<QString, Entry> &thumbnails);
    qsizetype sortedPosition(const QString &relKey) const;
    void insertEntry(const Entry &entry);
    void removeEntry(const QString &path);
    void refreshRow(const Entry &entry);
    void refreshPartner(const Entry &entry);
    // Registers a media file that an import has just placed in the upload folder.
    void fileAdded(const QString &path);
    // Drops a file that has just left the upload folder.
    void fileRemoved(const QString &path);
    // (stable, age in seconds) of a registered file; records a first sighting.
    std::pair<bool, double> noteSeen(const Entry &entry, Nanos now);

    bool rowsInSync() const { return m_rowsInSync; }
    const QHash<QString, Entry> &index() const { return m_index; }
    const QList<Entry> &sorted() const { return m_sorted; }
    const QSet<QString> &stableSet() const { return m_stableSet; }
    const QHash<QString, SizeRecord> &sizeSeen() const { return m_sizeSeen; }
    const QHash<QString, Failure> &failedAt() const { return m_failedAt; }
    bool isInFlight(const QString &key) const { return m_inFlight.contains(key); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }

    static Nanos monotonicNow();

    // Replaces how uploads are performed (the default sends them with QN7Wire::upload); for
    // tests that drive job ends by hand.
    void setUploader(Uploader uploader);
    // The default: one QN7Wire upload task per job, owned by `context`.
    static void wireUpload(const Job &job, const QN7UploadConfig &config, QN7HttpClient *client,
                           QObject *context, std::function<void(qint64, qint64)> progress,
                           std::function<void(const QN7UploadOutcome &)> finished);

signals:
    void configChanged();
    void isRunningChanged();
    void recentlyDoneChanged();
    void bytesPerSecondChanged();
    void importProgressChanged();
    void sourceFolderProblemChanged();
    // Row changes, in the form a list model follows: each change of `rows` is announced before
    // and reported after, one contiguous range at a time; rowsChanged() follows every change.
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    void rowsAboutToBeReset();
    void rowsReset();
    void rowsChanged();
    // A pass has ended (nothing started, nothing running).
    void passEnded();

private:
    enum class PassStep { idle, listing, scheduling, waiting, throttling };

    struct RelistResult {
        quint64 generation = 0;
        QString folder;
        ListingComparison comparison;
        std::optional<QString> problem;
        QStringList badNames;
    };

    void log(const QString &line) const;
    void assignConfig(const QN7UploadConfig &config);
    void relistRequest();
    void restartTimer();
    void setSourceFolderProblem(const std::optional<QString> &text);
    // For the import of dropped files: it publishes its progress here (none when no import
    // runs), registers each placed file with fileAdded() and starts a pass with runPass(false).
    void setImportProgress(const std::optional<QN7ImportProgress> &progress);
    void setBytesPerSecond(double value);

    // pass steps
    void startRelist();
    void finishRelist(RelistResult result);
    void scheduleStep();
    void waitForChange();
    void resumeAfterWait();
    void listOrSchedule();
    void endPass();
    QStringList schedule();
    bool eligible(const Job &job, Nanos now) const;

    // rows
    void rowsInsert(qsizetype pos, const QN7UploadItem &item);
    void rowsRemove(qsizetype first, qsizetype count);
    void rowsSet(qsizetype pos, const QN7UploadItem &item);
    void rowsAssign(QList<QN7UploadItem> rows);
    void dropProgressObject(const QString &path);
    void pruneProgressObjects();

    void onBytesPerSecondChanged(double value);

    // jobs
    void startJob(const Job &job);
    void complete(const Job &job, const QN7UploadOutcome &outcome, const QN7UploadConfig &config);
    void finishMove(const Job &job, const QN7Wire::Response &response, const QN7UploadConfig &config,
                    const QN7DoneMove::Result &moved);
    void endJob(const Job &job);
    void refreshJobRows(const Job &job);
    void onProgress(const QString &key, qint64 sent, qint64 total);
    void jobProgressStarted(const QString &key, const QStringList &files);
    void forgetProgress(const QString &key, const QStringList &files);
    void updateRate(Nanos now);

    QN7UploadConfig m_config;
    bool m_isRunning = false;
    QList<QN7UploadItem> m_rows;
    QList<QN7UploadItem> m_recentlyDone;
    double m_bytesPerSecond = 0;
    // Set while an import of dropped files runs.
    std::optional<QN7ImportProgress> m_importProgress;
    LogFunction m_log;
    QN7HttpClient *m_session = nullptr;
    // Per-file progress objects, progress batching and the speed figure.
    QN7ProgressTracker *m_progress = nullptr;
    // Files whose progress object a view asked for.
    QSet<QString> m_progressPaths;
    Uploader m_uploader;
    QTimer *m_timer = nullptr;
    QHash<QString, quint64> m_inFlight;           // job key -> job serial
    QHash<QString, QN7ItemKind> m_inFlightKinds;
    QHash<QString, QStringList> m_inFlightRows;
    QHash<QString, Failure> m_failedAt;
    QHash<QString, QDateTime> m_lastAttempt;
    QHash<QString, SizeRecord> m_sizeSeen;
    std::optional<QString> m_listingProblemLogged;
    std::optional<QString> m_sourceFolderProblem;
    std::optional<QString> m_doneProblemLogged;
    QSet<QString> m_badNamesLogged;
    bool m_processing = false;
    QSet<QString> m_attemptedThisPass;
    Nanos m_lastScanAt = std::numeric_limits<qint64>::min() / 2;
    QHash<QString, Entry> m_index;
    bool m_rowsInSync = false;
    QList<Entry> m_sorted;
    QHash<QString, Entry> m_movieByKey;
    QHash<QString, Entry> m_thumbByMovieKey;
    // How many indexed movies and thumbnails share each pair key (kept while the rows are in
    // sync): a patch that touches a shared key leaves the pairing to a rebuild.
    QHash<QString, int> m_movieKeyCount;
    QHash<QString, int> m_thumbKeyCount;
    QSet<QString> m_stableSet;
    bool m_hasListed = false;
    bool m_needsRelist = true;
    bool m_listing = false;
    QSet<QString> m_removedDuringListing;
    QHash<QString, Entry> m_addedDuringListing;

    // pass machine
    PassStep m_step = PassStep::idle;
    bool m_wakePosted = false;
    bool m_passPosted = false;
    quint64 m_relistGeneration = 0;
    QTimer m_throttle;
    quint64 m_jobSerial = 0;

    // import of dropped files
    void wakeForImport();
    QN7ImportRunner *m_importer = nullptr; // made on first use
};
