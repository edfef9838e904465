#pragma once

#include <QString>
#include <QStringList>

class QThreadPool;

// Makes the missing thumbnail of a movie: the vell-thumbnail helper decodes a frame and writes
// the JPEG under a hidden temporary name beside the movie, and the maker moves it into place
// under the name the queue pairs ("clip.mp4" gets "clip.mp4.jpg"). Blocking; runs on its own
// one-thread pool, so at most one movie is decoded at a time, and touches nothing but its
// arguments and the file system.
class QN7ThumbnailMaker {
public:
    struct Result {
        enum class Kind { failed, made, alreadyThere };
        Kind kind = Kind::failed;
        QString why; // for failed: the reason, as the user sees it
    };

    static constexpr int defaultTimeLimitMs = 20000;
    // Address space of the child: enough for a 4K frame and the decoder's buffers.
    static constexpr qint64 memoryLimitBytes = qint64(2) << 30;

    static QThreadPool *pool();

    // True when folder holds a thumbnail the queue would pair with the movie `name`: its
    // "<name>.jpg" or "<name>.jpeg" in any letter case.
    static bool thumbnailExists(const QString &folder, const QString &name);

    // The helper: $VELL_THUMBNAIL_HELPER when set; else "vell-thumbnail" beside the running
    // executable (the build tree), then where the install puts it relative to the executable
    // (VELL_THUMBNAIL_FROM_BIN, by default ../libexec/VellHttpUploader/vell-thumbnail).
    static QString helperPath();

    static Result make(const QString &moviePath, int timeLimitMs = defaultTimeLimitMs);

    // The hidden name a thumbnail is written under before it is moved into place:
    // ".<movie name>.<UUID>.jpg".
    static QString temporaryName(const QString &movieName);
    static bool isTemporaryName(QStringView name);
    // Removes every such file under folder (its subfolders too; hidden folders and links are
    // left alone): what a program killed while it made a thumbnail left behind. Returns their
    // paths relative to folder. Run on pool() before any thumbnail is made, so it can never take
    // the file of one being made.
    static QStringList removeLeftovers(const QString &folder);

    // Renames from to to, failing (EEXIST) instead of replacing an existing target: renameat2
    // with RENAME_NOREPLACE, or link and unlink where the file system lacks it. On failure
    // returns false with the system's description.
    static bool renameNoReplace(const QString &from, const QString &to, QString *error);
};
