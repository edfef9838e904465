#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The append side of the done index's journal: every record is written to the journal the moment
// it is made, so a crash (kill -9) after a move into the done folder loses no record, whatever the
// delayed save had reached; a worker then syncs the file, so a power cut loses none either. When
// the index has been written with everything up to a point of the journal, that part is dropped.
// Main thread; the syncs run on the move pool, and the main thread never waits on one.
class QN7DoneJournal {
public:
    explicit QN7DoneJournal(QString path);
    ~QN7DoneJournal();

    const QString &path() const { return m_path; }
    // The journal's end now, counted over its whole life (bytes dropped stay counted): the point
    // a save of the current records covers. Opens the journal when it is not open yet.
    qint64 end();
    // Appends one line; false with `why` when it could not be written whole.
    bool append(const QByteArray &line, QString *why);
    // Runs `then` on the worker right after a sync that covers every line appended so far; never
    // when that sync fails (what waits on the lines must not count them durable).
    void whenSynced(std::function<void()> then);
    // The index on disk now holds everything up to `covered` (an end() taken earlier): drops that
    // part, keeps the rest. When lines came after `covered`, the journal is written anew on the
    // worker; a failure there is returned by the next call.
    bool dropUpTo(qint64 covered, QString *why);

    // Tests only: runs on the worker before each sync, outside every lock the journal's callers
    // take (a test holds a sync there as a slow disk would).
    static void setSyncHookForTesting(std::function<void()> hook);

private:
    struct Descriptor;
    struct Shared;
    bool open(QString *why);
    void syncLater();
    // Syncs the journal (and its folder after a rename) and runs what waited on it; nothing while
    // the journal is being written anew.
    static void syncNow(const std::shared_ptr<Shared> &shared);
    static void dropFront(const std::shared_ptr<Shared> &shared, const QString &path, qint64 covered);

    QString m_path;
    std::shared_ptr<Shared> m_shared;
};
