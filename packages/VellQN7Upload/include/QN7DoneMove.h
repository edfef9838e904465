#pragma once

#include "QN7DoneCollision.h"
#include "QN7FileIdentity.h"
#include "QN7ItemKind.h"
#include "QN7MoveJournal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// Moves the files of one sent job into the done folder, keeping their subfolder, under the done
// collision rule. Blocking file work: run it off the main thread.
//
// A job's files move together or not at all: when one cannot move, the ones already moved go
// back. Each file must still be the file that was sent (device, inode, size, modification
// time): a file put in its place or written again after the service's answer is new work, so
// the job's files all stay in (or go back to) the upload folder and nothing counts as done.
//
// Nothing is ever deleted first. "replace" is one rename over the old file (a folder of that
// name is never replaced). "keepBoth" never overwrites: each file is renamed with a rename that
// refuses an existing target; when another writer takes a name meanwhile, the job's files move
// on to the next free number together, so a movie and its thumbnail keep one number. A numbered
// name longer than a file name may be loses the end of its stem, never its number or extension.
// Across file systems a file is copied (modification time kept) to a hidden temporary beside its
// target, synced and renamed into place; the originals leave the upload folder only when every
// file of the job is in place and the folders that received them are synced. With a journal folder the move's intent is
// recorded first, so a crash at any step is finished or undone at the next start (QN7MoveJournal::recover).
//
// Jobs that end at about the same time move as one batch: one record of all their intents, one
// sync of it, and one sync of each folder that received files, in place of the same three syncs
// for every job. Each job still moves all its files or none; one that fails goes back alone.
class QN7DoneMove {
public:
    struct File {
        QString source; // absolute path in the upload folder
        QString rel;    // path below the upload folder
        QN7ItemKind kind = QN7ItemKind::photo;
        // What was sent; none: not known, the file is moved as it is.
        std::optional<QN7FileIdentity> sent = std::nullopt;
    };

    struct Result {
        // The number the files were saved under (0: names kept).
        qint64 number = 0;
        // Per file, in order: where it now lies, or none when it was not moved.
        QList<std::optional<QString>> destinations;
        // Why the files could not be moved, empty when they were (or when `changed` says why not).
        QString error;
        // The file that is no longer the one sent, when that kept the job out of the done folder.
        QString changed;
        // The file that is no longer in the upload folder (deleted or renamed meanwhile), when
        // that kept the job out of the done folder.
        QString gone;
        // Files that had moved before the failure and were put back into the upload folder.
        QStringList putBack;
        // Trying again cannot help until the person acts: a name that no file system here can
        // hold, a file or a folder where the other must be, a folder that refuses the change.
        bool lasting = false;
        // Why the move's intent could not be recorded (the move went on without it).
        QString journalError;
        // A finished move's intent stays recorded until the files are recorded as done, so that a
        // stop in between still finds it at the next start and records them then. Whoever
        // records them says so (KeptRecord::jobRecorded with `intentJob`); the record, shared by
        // the jobs of one batch, goes after the last of them. None when none is kept.
        std::shared_ptr<QN7MoveJournal::KeptRecord> intent;
        int intentJob = -1; // this job's place in that record
        // The move's identity, written in its record: its done records carry it, so that a start
        // after a stop tells the ones this move made from any other.
        QUuid move{};
        // Across file systems: the folders the batch removed its copies' originals from. The
        // move does not sync these removals; whoever lets the batch's record go syncs these
        // folders first, so that a power cut cannot bring back an original whose record is gone,
        // and keeps the record while one of them cannot be synced. The folders of a job's way
        // back whose sync failed are among them (the record then keeps that job too).
        QStringList removedFrom;
        bool moved() const { return error.isEmpty() && changed.isEmpty() && gone.isEmpty(); }
    };

    struct Job {
        QList<File> files;
        QString doneFolder;
        QN7DoneCollision policy = QN7DoneCollision::keepBoth;
        // Kept in the record, for a start that finishes the move after a stop.
        std::optional<QN7MoveJournal::SentAs> sentAs = std::nullopt;
    };

    // Moves every file of the job, or none.
    static Result run(const QList<File> &files, const QString &doneFolder, QN7DoneCollision policy,
                      const QString &journalFolder = {});
    // Moves the jobs as one batch whose intents go into one record in `journalFolder`: each job
    // every file or none, as run() does. One result per job, in order.
    static QList<Result> runBatch(const QList<Job> &jobs, const QString &journalFolder = {});

    // The smallest number for which no file's candidate name exists in its done subfolder and,
    // from 1 on, none exists beside the file in the upload folder.
    static qint64 findNumber(const QList<File> &files, const QString &doneFolder, qint64 from = 0);

    // The candidate name of `name` under number n (the name itself for 0); a numbered name that
    // would pass 255 bytes loses the end of its stem. Empty when even that cannot fit.
    static QString candidateName(const QString &name, QN7ItemKind kind, qint64 n);
};
