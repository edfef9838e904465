#pragma once

#include "QN7DoneRecord.h"
#include "QN7UploadLogLevel.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QN7DoneJournal;

// The done index of one upload set: for every done file, which account and location it was sent
// for. Keys are the done file's path relative to the done folder, compared exactly (names are
// case-sensitive here). Kept as one JSON file that is rewritten whole, at most once a second of
// changes, and a journal beside it that gets every record the moment it is made, so a crash loses
// none; loading folds the journal in, and every save that reaches the disk empties it. Confined
// to the main thread; the application shares one per set between the station and the views
// through a shared pointer.
class QN7DoneIndex : public QObject {
    Q_OBJECT

public:
    // now: the constructor reads the files. inBackground: a worker reads them and loaded()
    // follows; records made meanwhile are kept and win over the loaded ones, while pruning and
    // saving wait for the load.
    enum class Load { now, inBackground };

    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;
    using Records = QMap<QString, QN7DoneRecord>;

    // Changes within this time after the first unsaved one are written together.
    static constexpr int saveDelayMs = 1000;

    // Loads the file, then its journal. A file that exists but is no regular file, is larger than
    // QN7DoneIndexFile::maxBytes, or cannot be read or decoded is moved aside to
    // "<name>.broken-<UTC time>" and logged at error, so the next save cannot destroy what it
    // held; the index then starts empty. A missing file is an empty index, silently.
    explicit QN7DoneIndex(const QUrl &fileURL, LogFunction log = {}, QObject *parent = nullptr);
    QN7DoneIndex(const QUrl &fileURL, Load load, LogFunction log = {}, QObject *parent = nullptr);
    // Writes a pending save: a change made just before the application ends is kept.
    ~QN7DoneIndex() override;

    // "DoneIndex-<setID>.json".
    static QString fileName(const QString &setID);
    // That file in the application's data folder.
    static QUrl defaultFileURL(const QString &setID);

    const QUrl &fileURL() const { return m_fileURL; }
    // "<index file>.journal".
    QString journalPath() const;
    bool isLoaded() const { return m_loaded; }
    const Records &records() const { return m_records; }
    bool saveScheduled() const { return m_saveTimer.isActive(); }
    // Where a broken file was moved at load; empty when none was.
    const QString &setAsidePath() const { return m_setAside; }

    std::optional<QN7DoneRecord> record(const QString &key) const;
    // Whether the record under `key` is the one the move `move` made, or such a record was pruned
    // since the load (until forgetPrunedMoves()): a start's recovery asks after the first prune
    // may have run.
    bool madeBy(const QString &key, const QUuid &move) const;
    // Nothing more will be asked of pruned records: they are no longer remembered.
    void forgetPrunedMoves();
    void setRecord(const QN7DoneRecord &record, const QString &key);
    // Runs `then` on a worker once every record made so far is on disk (its journal synced).
    // Never when one of the records made since the last call could not be journaled: whatever
    // waits on them (a move's record) then stays for the next start.
    void whenDurable(std::function<void()> then);
    // Every record's label once, in ascending Unicode order.
    QStringList accountLabels() const;
    // Every record's label in key order, duplicates kept.
    QStringList allLabels() const;
    // Drops every record whose key is not in `keep` and that is older than `ageSeconds`;
    // schedules a save when anything went.
    void prune(const QSet<QString> &keep, double ageSeconds);
    static bool keepsRecord(const QString &key, const QN7DoneRecord &record, const QSet<QString> &keep,
                            const QDateTime &cutoff);

    void scheduleSave();
    // Writes a scheduled save now; nothing when none is pending.
    void flush();
    // Writes the records now, atomically. False when the folder cannot be made or the file
    // cannot be written (the records stay in memory for the next save), or when a broken file
    // could not be moved aside and must not be overwritten.
    bool write();
    // The delayed save: encodes and writes a copy of the records on a worker, so a large index
    // does not hold up the main thread; saved() follows. Writes never overtake each other: an
    // older one that comes late is dropped.
    void writeInBackground();
    bool isWriting() const { return m_writesInFlight > 0; }

    // The file format: one compact JSON object, keys ascending at both levels, dates as UTC
    // "yyyy-MM-ddTHH:mm:ssZ". A record made by a known move has "move" (a UUID) besides
    // "account", "locationID", "setID" and "uploadedAt"; readers of older builds ignore it, and
    // records without it still read.
    static QByteArray encode(const Records &records);
    // None when the bytes are not exactly that shape; `why` then says what was wrong.
    static std::optional<Records> decode(const QByteArray &bytes, QString *why = nullptr);

Q_SIGNALS:
    // A write reached the disk.
    void saved();
    // The files were read (once, with Load::inBackground).
    void loaded();

private:
    struct FileGate;
    struct Loaded;
    // Empty when the bytes reached the disk, else why not.
    static QString writeFile(FileGate &gate, quint64 generation, const QString &path, const QByteArray &bytes);
    void applyLoaded(Loaded &&result);
    void writeFinished(const QString &problem, qint64 journalCovered);
    void log(QN7UploadLogLevel level, const QString &line) const;

    QUrl m_fileURL;
    LogFunction m_log;
    Records m_records;
    QTimer m_saveTimer;
    QString m_setAside;
    bool m_mustNotWrite = false;
    // Shared with the workers that write the file.
    std::shared_ptr<FileGate> m_gate;
    quint64 m_generation = 0;
    int m_writesInFlight = 0;
    bool m_loaded = false;
    bool m_saveAfterLoad = false;
    std::unique_ptr<QN7DoneJournal> m_journal;
    // The cause of the last failed save or journal write, each logged once until it works again.
    QString m_saveProblem;
    QString m_journalProblem;
    bool m_unjournaled = false; // a record made since the last whenDurable is not in the journal
    // The moves whose records prune dropped, until forgetPrunedMoves().
    QSet<QUuid> m_prunedMoves;
    bool m_keepsPrunedMoves = true;
};
