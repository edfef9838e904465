#pragma once

#include "QN7HalfPairFlag.h"
#include "QN7QueueGroups.h"
#include "QN7QueueRow.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTimer>

#include <optional>
#include <functional>

class QN7QueueModel;

// The forUpload list as a flat model: the queue's waiting rows paired and grouped, with the
// group headers as rows of their own ("Sending · …" above the sending rows, "Waiting · …" above
// the rest) while something sends or something is incomplete, and all rows without headers
// otherwise. It follows the queue model's row signals: every insert, remove or change there
// becomes the inserts, removes and changes of the grouped rows it causes (headers and their
// counts, pairing and group moves included); only a reset of the queue model resets it.
//
// A change of one photo (most changes: a job starts, ends, fails) costs a binary search and one
// row insert, remove or change here, whatever the list's length; changes that touch pairing or
// the presence of a header, and the queue's batches (a relist's patch), take one diff against a
// fresh build, applied as one reset when rows come or go in many places.
//
// A reset of a long list (more than deferredResetRows waiting files: a program's first listing
// of a full folder) is taken in later, in one reset, so that the queue's first uploads after it
// never wait for the list: deferredResetDelayMs after the queue starts its first upload (its
// body comes back to the main thread before it is sent), or at the latest deferredResetMaxMs
// after the reset, the stable time, by which the first files that listing saw have come due.
// Meanwhile the list shows the rows it had and follows no row signal; the deferred reset reads
// everything afresh.
//
// Once a frame (setFollowsOncePerFrame, for a shown list): the queue's changes are noted, and at
// the next frame boundary of the FrameClock every photo they touched is followed at once, its
// row removed, inserted or changed as above (a binary search each), so that a view lays its
// rows out once a frame however many rows a burst moves. Until then the rows are those of the
// last frame, consistent with each other and with the counts. Changes that touch anything but
// single photos, or more photos than maximumRunsWithoutReset, take one diff. A photo's row is
// found when its first change of the frame comes (by the same binary search: the rows do not
// change until the frame), so that the rows of photos that left the queue are found where they
// are without a scan of the list.
class QN7ForUploadsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        EntryKindRole = Qt::UserRole + 1, // Entry::Kind
        QueueRowRole,                     // QN7QueueRow (rows only)
        IdentityRole,                     // "sending|<path>", "waiting|<path>", "all|<path>"
        HeaderTextRole,
        HeaderWarningRole, // empty for none
        FlagRole,          // QN7HalfPairFlag as int, -1 for none
    };

    struct Entry {
        enum class Kind { row, sendingHeader, waitingHeader };
        Kind kind = Kind::row;
        QN7QueueRow row;
        QString group; // "sending", "waiting" or "all" for rows
        QString headerText;
        QString headerWarning;
        int flag = -1;

        QString key() const;      // stable while the entry keeps its place in the order
        QString identity() const; // group, "|", path
        bool operator==(const Entry &) const = default;
    };

    // A catch-up that would remove or insert rows in more places than this resets the model.
    static constexpr int maximumRunsWithoutReset = 64;
    // A reset of the queue model with more waiting files than this is taken in later (above).
    static constexpr int deferredResetRows = 2000;
    static constexpr int deferredResetDelayMs = 100;
    static constexpr int deferredResetMaxMs = 2000;

    explicit QN7ForUploadsModel(QN7QueueModel *source, QObject *parent = nullptr);

    // Off (the default): every change of the queue is followed at once; on: once a frame (above).
    // Turned off, what waits is followed now.
    void setFollowsOncePerFrame(bool on);
    bool followsOncePerFrame() const { return m_oncePerFrame; }

    // The description of a list row for screen readers (its state); headers are described by
    // their warning.
    void setDescriber(std::function<QString(const QModelIndex &)> describer) { m_describer = std::move(describer); }
    // The station's half-pair flags (row flags and the incomplete count follow them).
    void setHalfPairFlags(const QHash<QString, QN7HalfPairFlag> &flags);
    void setLocale(const QLocale &locale);
    // The number the "Waiting · N" header shows: the files of the station's published counts
    // that are not being sent, so that the header agrees in every frame with the other counts
    // of the page, which follow the same publication, while the rows follow the queue. None:
    // the header counts the rows under it.
    void setPublishedWaiting(std::optional<int> count);
    // The text of the header at row (empty for a file's row).
    QString headerText(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<Entry> &entries() const { return m_entries; }
    // The queue's waiting items (the done rows left out), in queue order (a copy, O(N)).
    QList<QN7UploadItem> items() const;
    // Of those: photos, movies, and all files (thumbnails included).
    struct KindCounts {
        int photos = 0;
        int movies = 0;
        int files = 0;
        bool operator==(const KindCounts &) const = default;
    };
    const KindCounts &kindCounts() const { return m_kinds; }
    // The header row at or above `row`, -1 when there is none.
    int headerRowAtOrAbove(int row) const;
    // The row showing path, -1 when none does.
    int rowOf(const QString &path) const;
    // True while some failed row counts down to its next attempt.
    bool hasCountdowns() const { return m_countdowns > 0; }
    // True from a reset of a long queue until this model has taken it in.
    bool resetPending() const { return m_resetPending; }

    // The entries a fresh build from the items gives.
    static QList<Entry> build(const QList<QN7UploadItem> &items, const QHash<QString, QN7HalfPairFlag> &flags,
                              const QLocale &locale = QLocale());

private:
    friend struct QN7ForUploadsModelTesting;

    // Where the rows of one group lie in m_entries: [begin, end).
    struct Span {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    enum class Section { all, sendingPhotos, sendingOthers, waiting };

    void sourceReset();
    // While a reset waits: a row that starts sending brings the reset near.
    void pendingChanged(int first, int last);
    void reloadAll();
    void update();
    void recount();
    void countItem(const QN7UploadItem &item, int sign);
    void sourceInserted(int first, int last);
    void sourceAboutToRemove(int first, int last);
    void sourceRemoved(int first);
    void sourceChanged(int first, int last);
    // Single-photo changes; false when the change must take the full update.
    bool insertPhoto(const QN7UploadItem &item, int sourceRow);
    bool removePhoto(const QN7UploadItem &item, int sourceRow);
    bool changePhoto(const QN7UploadItem &item, int sourceRow);
    // The row at pos (a photo's, in section) leaves.
    bool removePhotoAt(qsizetype pos, Section section);
    // Once a frame: notes a change of item (shown: it has a row now; left: it left the queue);
    // sourceRow, where the item lies in the queue now, finds its row on its first change.
    void touch(const QN7UploadItem &item, bool shown, bool left, int sourceRow = -1);
    void followTouched();
    // The row showing the photo id, which lies at sourceRow in the queue now: among the few
    // sending photos, else by a binary search of the rest. -1 when none does.
    qsizetype findRow(const QString &id, int sourceRow) const;
    // The row showing id, searched row by row: only while the rows are not in the queue's order
    // (a diff half applied or waiting for the frame, a reset pending).
    qsizetype scanForRow(const QString &id) const;
    // True when the row's photo is no longer among the queue's waiting rows (it left, or is done,
    // since the last frame).
    bool isGone(const QString &id) const;
    Section sectionOf(const QN7UploadItem &item) const;
    Span spanOf(Section section) const;
    // The first position in the span whose row comes at or after sourceRow (the row `skip`,
    // which has left the source, counts as lying at sourceRow). Rows whose photo left the queue
    // since the last frame count as lying where the next row that stayed lies: the search steps
    // over them, at most as many as the frame's changes.
    qsizetype lowerBound(Span span, int sourceRow, const QString &skip = {}) const;
    // The row of id among the first few of span, or -1.
    qsizetype nearStart(Span span, const QString &id) const;
    Entry rowEntry(const QN7UploadItem &item, Section section) const;
    // Header texts after a count changed; false when a header would come or go.
    bool headersHold(int sendingPhotos, int sendingOthers, int waiting, int incomplete) const;
    void applyCounts(int sendingPhotos, int sendingOthers, int waiting, int incomplete);
    void setCounts(int sendingPhotos, int waiting, int incomplete);
    bool headersGo() const;
    void headersComeFor(const QN7UploadItem &item, qsizetype pos);
    void headersGoAway(const std::optional<QN7UploadItem> &stays, int sourceRow);
    void insertEntry(qsizetype pos, const Entry &e, int sendingPhotos, int waiting, int incomplete);
    void removeEntry(qsizetype pos, int sendingPhotos, int waiting, int incomplete);

    QN7QueueModel *m_source;
    QHash<QString, QN7HalfPairFlag> m_flags;
    QLocale m_locale;
    std::optional<int> m_publishedWaiting;
    QList<Entry> m_entries;
    int m_countdowns = 0;
    KindCounts m_kinds;
    // The groups' sizes as the entries show them.
    int m_sendingPhotos = 0;
    int m_sendingOthers = 0;
    int m_sendingMovies = 0; // of the sending others, the movies (the header counts them)
    int m_waiting = 0;
    int m_incomplete = 0;
    bool m_headers = false;
    // Waiting items the source is about to remove.
    QList<QN7UploadItem> m_removing;
    // Set while a batch of the source runs and a change could not be followed row by row.
    bool m_stale = false;
    bool m_updating = false; // a diff is on its way: the counts above do not hold
    // The queue model was reset and this model has not taken it in yet (see above).
    bool m_resetPending = false;
    QTimer m_resetTimer;
    // Once a frame: the photos touched since the last frame, by path.
    struct Touched {
        bool shown = false; // it had a row at the last frame
        bool left = false;  // it left the queue since (and may have come back)
        qsizetype row = -1; // when shown: its row, found at its first change
    };
    bool m_oncePerFrame = false;
    QHash<QString, Touched> m_touched;
    QTimer m_followTimer;
    int m_framesFollowed = 0;
    std::function<QString(const QModelIndex &)> m_describer;
};

// Its members (Qt's implicitly shared values, enums and std::optional of them) hold no pointer
// into themselves: inserting or removing a row moves the rows after it as bytes.
Q_DECLARE_TYPEINFO(QN7ForUploadsModel::Entry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(QN7QueueRow)
