#pragma once

#include "QN7FileIdentity.h"
#include "QN7ItemKind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>

// The intents of moves into the done folder, kept as small records in the data folder so that
// a move cut short by a crash is finished or undone at the next start, never left half-way.
//
// An intent is written (and synced) before the first file of a job leaves the upload folder and
// removed when the job's files are all in place, or all back. One record may hold the intents of
// several jobs that move together; each job in it is finished or undone on its own. It names, for each file, where it
// comes from, where it goes, the hidden temporary a copy across file systems is written to, the
// identity of the file that was sent and of any file the move would replace.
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

    // A job found finished at start: its files now lie at `destinations`, in order.
    struct Recovered {
        QList<File> files;
        QStringList destinations;
        // The job's record stays until its files are recorded as done, so that a stop before
        // that finds it again; whoever records them removes it with removeRecord (after every
        // job found finished in it, when it holds several).
        QString record;
    };

    // A record kept for the finished jobs of one batch until each is recorded as done.
    class KeptRecord {
    public:
        KeptRecord(const QString &path, int jobs) : m_path(path), m_waiting(jobs) {}
        const QString &path() const { return m_path; }
        // One job's files are recorded as done: true for the last of them, when the record may go.
        bool recorded() { return m_waiting.fetch_sub(1) == 1; }

    private:
        QString m_path;
        std::atomic<int> m_waiting;
    };
    struct Recovery {
        QList<Recovered> done;
        // One line per intent found, saying what was done with it.
        QStringList notes;
    };

    // The folder where a station keeps its intents.
    static QString defaultFolder();

    explicit QN7MoveJournal(const QString &folder) : m_folder(folder) {}
    QN7MoveJournal(const QN7MoveJournal &) = delete;
    QN7MoveJournal &operator=(const QN7MoveJournal &) = delete;

    // Records (or records again, with new targets) the job's intent; empty on success, else why
    // it could not be written. Without a folder nothing is written.
    QString write(const QList<File> &files) { return writeJobs({files}); }
    // Records the intents of several jobs in one record, in place of the one written before.
    QString writeJobs(const QList<QList<File>> &jobs);
    // The job ended: its intent goes.
    void remove();
    // The job's files are in place: the intent stays recorded, handed to the caller by its path,
    // until their done records are made (then removeRecord).
    QString keep() { return std::exchange(m_path, QString()); }
    static void removeRecord(const QString &path);

    // Finishes or undoes every intent in `folder` whose files go from `uploadFolder` to
    // `doneFolder`: removes the temporaries, and where every file of a job lies complete in the
    // done folder, removes what is left of them in the upload folder instead of sending them
    // again; otherwise puts the files that had moved back. A record that names anything else (an
    // earlier upload folder, a path through "..", a symbolic link on the way) is set aside
    // untouched, and so is all of `folder` when it is not a real folder of this user's. Blocking
    // file work.
    static Recovery recover(const QString &folder, const QString &uploadFolder, const QString &doneFolder);

    // The hidden temporary beside `target` that a copy across file systems is written to, and
    // whether `temp` is one of those for `target`.
    static QString temporaryFor(const QString &target);
    static bool isTemporaryFor(const QString &temp, const QString &target);
    // Record files are "<uuid>.json"; one set aside is "<uuid>.json.set-aside".
    static bool isRecordName(const QString &name);

    // A record of one job is {"files": [...]}; one of several {"jobs": [{"files": [...]}, ...]}.
    static QByteArray encode(const QList<File> &files) { return encodeJobs({files}); }
    static QByteArray encodeJobs(const QList<QList<File>> &jobs);
    // The files of a record of one job (none for a record of several).
    static std::optional<QList<File>> decode(const QByteArray &bytes);
    static std::optional<QList<QList<File>>> decodeJobs(const QByteArray &bytes);

private:
    QString m_folder;
    QString m_path;
};
