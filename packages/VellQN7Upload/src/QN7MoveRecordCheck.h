#pragma once

#include "QN7MoveJournal.h"

#include <QString>

#include <optional>

// Says whether a move record may be acted on. A record is the program's own data, but it can be
// stale (the folders were changed in the settings since), damaged or restored from a backup:
// recovery must never touch anything but the files of this upload folder and this done folder.
// A file's paths must be plain (no "..", no "."), its source inside the upload folder at its own
// relative path, its target in the done folder's matching subfolder, its temporary named as the
// move names one beside that target, and no folder below either root may be a symbolic link.
class QN7MoveRecordCheck {
public:
    enum class Verdict { ok, otherUploadFolder, refused };
    struct Result {
        Verdict verdict = Verdict::ok;
        QString why; // for the log, empty when ok
    };

    // `uploadFolder` and `doneFolder` are clean absolute paths.
    static Result check(const QList<QN7MoveJournal::File> &files, const QString &uploadFolder,
                        const QString &doneFolder);

    // Plain absolute path: what QDir::cleanPath leaves unchanged, with no "." or ".." left in it.
    static bool isPlainAbsolute(const QString &path);
    // The first folder below `root` on the way to `path` that is a symbolic link, if any.
    static std::optional<QString> linkOnTheWay(const QString &root, const QString &path);
};
