#pragma once

#include "QN7FileIdentity.h"
#include "QN7ItemKind.h"
#include "QN7LooseTemporaries.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <mutex>
#include <optional>
#include <utility>

// The intents of moves into the done folder, kept as small records in the data folder so that
// a move cut short by a crash is finished or undone at the next start, never left half-way.
//
// A batch of jobs that move together writes (and syncs) one record of their intents before the
// first file leaves the upload folder. A job whose files went back is taken out of it; a job
// whose files are in place stays in it, and is marked there once its files are recorded as done,
// until the last job of the record is: then the record becomes a spare that holds a later
// batch's intents. For each file it names where it comes from, where it goes, the hidden
// temporary a copy across file systems is written to, and the identity of the file that was sent
// and of any file the move would replace. recover() acts on what a stop left, job by job.
class QN7MoveJournal {
public:
    struct File {
        QString source;
        QString rel;
        QN7ItemKind kind = QN7ItemKind::photo;
        QN7FileIdentity sent;
        QString target;
        QString temp;                          // the copy's hidden temporary beside the target
        std::optional<QN7FileIdentity> before; // what was at the target before the move
        bool operator==(const File &) const = default;
    };

    // Who a job's files were sent as and when the service took them: a move finished by the next
    // start is recorded so, not under the settings and the time of that start.
    struct SentAs {
        QString account;
        QString locationID;
        QDateTime answeredAt; // whole seconds
        bool operator==(const SentAs &) const = default;
    };

    // A job found finished at start: its files, and where each lies in done as sent, in order
    // (empty for one that is not there as sent: removed or replaced by the person since).
    struct Recovered {
        QList<File> files;
        QStringList destinations;
        // The job's record stays until its files are recorded as done, so that a stop before
        // that finds it again; whoever records them removes it with removeRecord (after every
        // job found finished in it, when it holds several).
        QString record;
        // Folders whose sync failed at start: synced again before the record may go, which it
        // may not while they fail.
        QStringList syncFirst;
        // The move's identity, also in each done record it made (null for a record of an older
        // build): a done record of a target that carries it was made before the stop.
        QUuid move{};
        std::optional<SentAs> sentAs{}; // none for a record of an older build
        // What to say when the job's files are still to be recorded: whatever a stop after they
        // were recorded left (files renamed, removed or changed by the person since) is no news.
        QStringList notes;
    };

    // A record kept for the finished jobs of one batch until each is recorded as done.
    class KeptRecord {
    public:
        KeptRecord(const QString &path, int jobs) : m_path(path), m_waiting(jobs) {}
        const QString &path() const { return m_path; }
        enum class Then {
            keep,   // other jobs of the record still wait: it stays, this one marked
            release // this was the last job waiting: the caller lets the record go
        };
        // The files of the record's job `job` are recorded as done: marks it so in the record (a
        // stop now does not record it again), unless it is the last job waiting. Blocking file
        // work.
        Then jobRecorded(int job);

    private:
        QString m_path;
        std::mutex m_mutex; // a mark never lands on a record already let go
        int m_waiting;
    };
    struct Recovery {
        QList<Recovered> done;
        // One line per intent found, saying what was done with it.
        QStringList notes;
        // Where to sweep for temporaries no record names, once the first listing is made; none
        // when the records folder is not this program's.
        std::optional<QN7LooseTemporaries> looseTemporaries;
    };

    // The folder where a station keeps its intents.
    static QString defaultFolder();

    explicit QN7MoveJournal(const QString &folder) : m_folder(folder) {}
    QN7MoveJournal(const QN7MoveJournal &) = delete;
    QN7MoveJournal &operator=(const QN7MoveJournal &) = delete;

    // Records (or records again, with new targets) the job's intent; empty on success, else why
    // it could not be written. Without a folder nothing is written.
    QString write(const QList<File> &files) { return writeJobs({files}); }
    // What a record says of each job besides its files.
    struct JobMarks {
        bool recorded = false; // its files are recorded as done
        QUuid move{};          // the move's identity (null: not said)
        std::optional<SentAs> sentAs{};
        bool operator==(const JobMarks &) const = default;
    };
    // Records the intents of several jobs in one record, in place of the one written before,
    // with their marks job by job (none: not recorded, written now).
    QString writeJobs(const QList<QList<File>> &jobs, const QList<JobMarks> &marks = {});
    // The job ended: its intent goes.
    void remove();
    // The job's files are in place: the intent stays recorded, handed to the caller by its path,
    // until their done records are made (then removeRecord).
    QString keep() { return std::exchange(m_path, QString()); }
    static void removeRecord(const QString &path);

    // Finishes or undoes, job by job, every intent in `folder` whose files go from
    // `uploadFolder` to `doneFolder`, and removes the temporaries they name. A job is finished when each
    // of its files has left the upload folder or lies, as sent, at its target: what stays of a
    // sent file in the upload folder beside its done copy goes, once the folders that hold the
    // copies are synced, and the sent files at their targets are handed back to be recorded as
    // done (a job marked as recorded already is not; whoever records them asks whether the move
    // made their done records before the stop). Any other job is undone: the sent files
    // that were renamed into the done folder go back, and so does a job whose copies' folders
    // cannot be synced (its originals stay). Only what was done is said.
    // Nothing else leaves the done folder: a file at a target that is not the one sent is the
    // person's, left where it is and said once. A job that names anything else (an earlier
    // upload folder, a path through "..", a symbolic link on the way) is set aside untouched in a
    // record of its own, and all of `folder` is left alone when it is not a real folder of this
    // user's. The move temporaries that no record names are not removed here: `looseTemporaries`
    // of the result says where to sweep for them. Blocking file work.
    static Recovery recover(const QString &folder, const QString &uploadFolder, const QString &doneFolder);

    // The hidden temporary beside `target` that a copy across file systems is written to, and
    // whether `temp` is one of those for `target`.
    static QString temporaryFor(const QString &target);
    static bool isTemporaryFor(const QString &temp, const QString &target);
    // Whether a file name is shaped as temporaryFor() names them (beside any target).
    static bool isTemporaryName(const QString &name);
    // Record files are "<uuid>.json"; one set aside is "<uuid>.json.set-aside".
    static bool isRecordName(const QString &name);

    // A record of one job is {"files": [...], "recorded": 0, "move": <uuid>, "account": ...,
    // "locationID": ..., "answeredAt": <seconds>}; one of several {"jobs": [{...}, ...]}.
    // "recorded" turns 1 when the job's files are recorded as done; "answeredAt" is in seconds
    // since the epoch. Records of older builds lack all but "files" and "recorded".
    static QByteArray encode(const QList<File> &files) { return encodeJobs({files}); }
    static QByteArray encodeJobs(const QList<QList<File>> &jobs, const QList<JobMarks> &marks = {});
    // The files of a record of one job (none for a record of several).
    static std::optional<QList<File>> decode(const QByteArray &bytes);
    // `marks`, when given, gets each job's marks.
    static std::optional<QList<QList<File>>> decodeJobs(const QByteArray &bytes, QList<JobMarks> *marks = nullptr);

private:
    QString m_folder;
    QString m_path;
};
