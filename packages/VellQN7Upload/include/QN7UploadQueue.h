#pragma once

#include "QN7DoneCollision.h"
#include "QN7ImportCollision.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7ItemKind.h"
#include "QN7UploadConfig.h"
#include "QN7UploadItem.h"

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

class QNetworkAccessManager;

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

        bool operator==(const Entry &) const = default;

        // Builds an entry for a file at `path` whose kind is already known.
        static Entry make(const QString &path, const QString &rel, QN7ItemKind kind, qint64 size,
                          qint64 mdate);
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
        QHash<QString, Entry> fresh;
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

    QN7UploadQueue(const QN7UploadConfig &config, LogFunction log = {},
                   QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~QN7UploadQueue() override;

    // ---- observable state ---------------------------------------------------------------
    const QN7UploadConfig &config() const { return m_config; }
    bool isRunning() const { return m_isRunning; }
    const QList<QN7UploadItem> &rows() const { return m_rows; }
    const QList<QN7UploadItem> &recentlyDone() const { return m_recentlyDone; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    const std::optional<QN7ImportProgress> &importProgress() const { return m_importProgress; }
    const std::optional<QString> &sourceFolderProblem() const { return m_sourceFolderProblem; }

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

    // ---- listing (pure; run on a background thread by the pass) ---------------------------
    // Walks `folder` recursively: hidden items, symbolic links and the tree at `skipTree` (the
    // done folder when it lies inside the upload folder) are left out.
    static Listing list(const QString &folder, const QStringList &movieExtensions,
                        const QString &skipTree = {});
    static ListingComparison compare(const QList<Entry> &listing, const QHash<QString, Entry> &index,
                                     const QHash<QString, SizeRecord> &remembered, Nanos now,
                                     double stableSeconds);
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
    void setBytesPerSecond(double value);

    // pass steps
    void startRelist();
    void finishRelist(RelistResult result);
    void scheduleStep();
    void waitForChange();
    void resumeAfterWait();
    void relistAfterThrottle();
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

    // jobs
    void startJob(const Job &job);
    void updateRate(Nanos now);

    QN7UploadConfig m_config;
    bool m_isRunning = false;
    QList<QN7UploadItem> m_rows;
    QList<QN7UploadItem> m_recentlyDone;
    double m_bytesPerSecond = 0;
    // Set while an import of dropped files runs.
    std::optional<QN7ImportProgress> m_importProgress;
    LogFunction m_log;
    QNetworkAccessManager *m_session = nullptr;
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
    // Cancel request of the running import.
    bool m_importCancelRequested = false;
    Nanos m_lastScanAt = std::numeric_limits<qint64>::min() / 2;
    QHash<QString, Entry> m_index;
    bool m_rowsInSync = false;
    QList<Entry> m_sorted;
    QHash<QString, Entry> m_movieByKey;
    QHash<QString, Entry> m_thumbByMovieKey;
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
    void setImportProgress(const std::optional<QN7ImportProgress> &progress);
    void wakeForImport();
    QN7ImportRunner *m_importer = nullptr; // made on first use
};
