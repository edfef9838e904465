#pragma once

#include "DoneUploadsModel.h"
#include "QN7AccountCheck.h"
#include "QN7DoneIndex.h"
#include "QN7UploadCounts.h"
#include "QN7UploadHealth.h"
#include "QN7UploadLogLevel.h"
#include "QN7UploadPrefs.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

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

signals:
    void wantsRunningChanged();
    void accountHoldChanged();
    void healthChanged();
    void countsChanged();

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

signals:
    void doneListLimitChanged();
    void doneIndexRevisionChanged();

private:
    void engineLine(const QString &line);
    void handleRefusal(const QN7UploadError &error, const QN7UploadConfig &sentWith);
    void applyRunning();
    void ensureFolders();
    void startWatchers(const QN7UploadConfig &config);
    // Rereads the done folder (forced: now, else spaced) and, once a scan of it has succeeded,
    // prunes the done index by the names that scan found.
    void refreshDone(bool force);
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
