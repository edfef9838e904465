#pragma once

#include "QN7DoneCollision.h"
#include "QN7ItemKind.h"

#include <QList>
#include <QString>

#include <optional>

// Moves the files of one sent job into the done folder, keeping their subfolder, under the done
// collision rule. Blocking file work: run it off the main thread.
//
// Nothing is ever deleted first. "replace" is one rename over the old file (a folder of that
// name is never replaced). "keepBoth" never overwrites: each file is renamed with a rename that
// refuses an existing target; when another writer takes a name meanwhile, the job's files move
// on to the next free number together, so a movie and its thumbnail keep one number. Across
// file systems a file is copied (modification time kept), synced and then renamed into place,
// and only then removed from the upload folder.
class QN7DoneMove {
public:
    struct File {
        QString source; // absolute path in the upload folder
        QString rel;    // path below the upload folder
        QN7ItemKind kind = QN7ItemKind::photo;
    };

    struct Result {
        // The number the files were saved under (0: names kept).
        qint64 number = 0;
        // Per file, in order: where it now lies, or none when it was not moved.
        QList<std::optional<QString>> destinations;
        // Text of the last failed move, empty when every file moved.
        QString error;
    };

    // Moves every file; a failure of one file does not stop the others.
    static Result run(const QList<File> &files, const QString &doneFolder, QN7DoneCollision policy);

    // The smallest number for which no file's candidate name exists in its done subfolder and,
    // from 1 on, none exists beside the file in the upload folder.
    static qint64 findNumber(const QList<File> &files, const QString &doneFolder, qint64 from = 0);

    // The candidate name of `name` under number n (the name itself for 0).
    static QString candidateName(const QString &name, QN7ItemKind kind, qint64 n);
};
