#pragma once

#include "QN7FileIdentity.h"
#include "QN7ItemKind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The intents of moves into the done folder, kept as small records in the data folder so that
// a move cut short by a crash is finished or undone at the next start, never left half-way.
//
// An intent is written (and synced) before the first file of a job leaves the upload folder and
// removed when the job's files are all in place, or all back. It names, for each file, where it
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
        // that finds it again; whoever records them removes it with removeRecord.
        QString record;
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
    QString write(const QList<File> &files);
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

    static QByteArray encode(const QList<File> &files);
    static std::optional<QList<File>> decode(const QByteArray &bytes);

private:
    QString m_folder;
    QString m_path;
};
