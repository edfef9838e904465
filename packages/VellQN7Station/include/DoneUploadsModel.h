#pragma once

#include "DoneUploadEntry.h"
#include "DoneUploadsBreakdown.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <optional>

// The done list: one entry per photo, per movie (with its thumbnail) and per thumbnail without
// its movie at the top of the done folder, newest first, with today's count, the total and a
// breakdown by kind. The folder is read on a worker thread, one scan at a time and, unless
// forced, at least two seconds after the previous scan ended, so a burst of folder events costs
// one scan now and at most one follow-up. Confined to the main thread.
class DoneUploadsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int todayCount READ todayCount NOTIFY todayCountChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        KindRole, // QN7ItemKind as int
        CodeRole,
        DateRole,
        SizeRole,
        HasPartnerRole,
    };

    static constexpr int minimumScanGapMs = 2000;
    // A scan that changes more rows than this between its unchanged head and tail resets the
    // model instead of removing and inserting them one range at a time.
    static constexpr int maximumRowLevelChange = 2000;

    struct ScanResult {
        // Newest first, at most the limit.
        QList<DoneUploadEntry> entries;
        // Entries before the limit, and those of them dated today.
        int total = 0;
        int today = 0;
        DoneUploadsBreakdown breakdown;
        // The exact names of all regular files found.
        QSet<QString> names;
        // The pair keys of the movies and thumbnails found, and the lower-cased customer codes
        // of all media files: what a file added later could pair with or count as.
        QSet<QString> pairKeys;
        QSet<QString> customers;
        // Why the folder could not be read; when set, nothing else in the result is meaningful.
        std::optional<QString> failure;
        // The folder does not exist (yet): an empty list, not a failure.
        bool missing = false;
        // Worked out on the worker against the lists it was handed, so that applying an
        // unchanged result costs the main thread nothing.
        bool sameEntries = false;
        bool sameNames = false;
    };

    struct Request {
        QUrl folder;
        int limit = 0;
        bool operator==(const Request &) const = default;
    };

    explicit DoneUploadsModel(QObject *parent = nullptr);
    ~DoneUploadsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DoneUploadEntry> &entries() const { return m_entries; }
    int todayCount() const { return m_today; }
    int totalCount() const { return m_total; }
    const DoneUploadsBreakdown &breakdown() const { return m_breakdown; }
    // A scan has been applied at least once.
    bool isLoaded() const { return m_loaded; }
    // The last scan could read the folder; a failed scan leaves the entries and names as they
    // were, and they must not be taken for the folder's contents. A missing folder shows as an
    // empty list but is no successful read either.
    bool lastScanSucceeded() const { return m_lastScanOK; }
    // Names of all regular files at the top of the done folder, from the last successful scan.
    const QSet<QString> &fileNames() const { return m_fileNames; }
    bool isScanning() const { return m_scanning; }
    // A deferred scan is waiting for its two seconds.
    bool isWaiting() const { return m_trailing.isActive(); }
    const std::optional<Request> &pending() const { return m_pending; }
    int scanCount() const { return m_scanCount; }

    // Records the request, then starts a scan, waits for the gap or leaves it to the running
    // scan's follow-up.
    void refresh(const QUrl &folder, int limit, bool force);

    // Files the program itself has just moved into the done folder, by their paths: each one
    // at the top of the folder last read becomes one row where that folder's order puts it
    // (one status call each, no walk of the folder), and the counts and names follow. A file
    // this cannot place alone (its name is listed already, or a movie or thumbnail could pair
    // with a file there) asks for a spaced rescan instead. During a scan the files wait for
    // its result and join it unless it saw them. Returns how many files became rows or counts.
    int addMoved(const QStringList &paths);
    // Files added by addMoved since the model was made.
    int movedCount() const { return m_movedCount; }

    // Reads the folder's top level. Pure; safe on any thread. `previous` and `previousNames`
    // only let the result say whether it differs from them.
    static ScanResult scan(const QString &folder, int limit, const QList<DoneUploadEntry> *previous = nullptr,
                           const QSet<QString> *previousNames = nullptr);
    // Publishes a result; main thread.
    void applyScan(ScanResult result);

Q_SIGNALS:
    void todayCountChanged();
    void totalCountChanged();
    void breakdownChanged();
    void isLoadedChanged();
    void fileNamesChanged();
    void pendingChanged();
    void scanCountChanged();
    // A scan's result was applied; `ok` is false when the folder could not be read.
    void scanFinished(bool ok);
    void scanFailed(const QString &folder, const QString &reason);

private:
    void startScan();
    // Makes entries the model's rows; entries is left with unspecified contents.
    void replaceEntries(QList<DoneUploadEntry> &entries);
    // Places the named files of the shown folder; false when one of them needs a rescan.
    bool placeMoved(const QStringList &names);

    QList<DoneUploadEntry> m_entries;
    int m_today = 0;
    int m_total = 0;
    DoneUploadsBreakdown m_breakdown;
    bool m_loaded = false;
    bool m_lastScanOK = false;
    QSet<QString> m_fileNames;
    QSet<QString> m_pairKeys;
    QSet<QString> m_customers;
    // The folder the shown result was read from, cleaned; empty before the first read.
    QString m_shownFolder;
    // Moved files (names in m_scanningFolder) that came while a scan ran.
    QStringList m_movedWhileScanning;
    int m_movedCount = 0;
    // Today in local time, as milliseconds since the epoch: [start, end).
    qint64 m_dayStart = 0;
    qint64 m_dayEnd = 0;
    bool m_scanning = false;
    QString m_scanningFolder;
    int m_scanningLimit = 0;
    int m_shownLimit = 0;
    // Invalid until the first scan ended.
    QElapsedTimer m_sinceScanEnd;
    std::optional<Request> m_pending;
    QTimer m_trailing;
    int m_scanCount = 0;
};
