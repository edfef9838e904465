/*
 * Decodes a movie frame in a separate, resource-limited child process and puts the JPEG beside the
 * movie without replacing a file that is already there. make() looks for an existing thumbnail,
 * lets the child write under a hidden UUID name, looks again and then renames; once the child has
 * started, a run that yields no thumbnail removes that hidden file. removeLeftovers() finds what a
 * killed run left by the same name pattern, so temporaryName() and isTemporaryName() must change
 * together. Nothing is kept between calls: the file system is the only state.
 */
#include "QN7ThumbnailMaker.h"

#include "QN7Naming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include "WorkerPools.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELL_THUMBNAIL_FROM_BIN
#define VELL_THUMBNAIL_FROM_BIN "../libexec/VellHttpUploader/vell-thumbnail"
#endif

QThreadPool *QN7ThumbnailMaker::pool()
{
    return WorkerPools::pool(WorkerPools::Pool::thumbnail);
}

bool QN7ThumbnailMaker::thumbnailExists(const QString &folder, const QString &name)
{
    // Any spelling the queue would pair counts (CLIP.MP4 with clip.mp4.JPEG): a second
    // thumbnail beside it would only be a lone half.
    const QStringList keys = QN7Naming::thumbnailKeys(name);
    if (QFileInfo::exists(folder + QLatin1Char('/') + QN7Naming::madeThumbnailName(name)))
        return true;
    // QFileInfo::exists() above follows links and so is false for a dangling one; QDir::System
    // lists it here, so it counts as present too.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::NoSort);
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &n) { return !n.startsWith(QLatin1Char('.')) && keys.contains(n.toLower()); });
}

QString QN7ThumbnailMaker::helperPath()
{
    const QString fromEnv = qEnvironmentVariable("VELL_THUMBNAIL_HELPER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/vell-thumbnail");
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Not checked for existence: a helper missing here shows up as a failed start in make(). From
    // /opt/x/bin the default gives /opt/x/libexec/VellHttpUploader/vell-thumbnail.
    return QDir::cleanPath(dir + QLatin1Char('/') + QStringLiteral(VELL_THUMBNAIL_FROM_BIN));
}

bool QN7ThumbnailMaker::renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int e = errno;
    // These codes mean that the kernel or file system can't do the flagged rename. Any other,
    // EEXIST above all, is the final answer.
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
        // link() refuses an existing target just the same.
        if (::link(f.constData(), t.constData()) == 0) {
            ::unlink(f.constData());
            return true;
        }
        // The error of link() replaces the first one, so an existing target is reported as that
        // and not as an unsupported flag.
        e = errno;
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(e));
    return false;
}

QString QN7ThumbnailMaker::temporaryName(const QString &movieName)
{
    return QStringLiteral(".") + movieName + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".jpg");
}

bool QN7ThumbnailMaker::isTemporaryName(QStringView name)
{
    // "." + movie name + "." + 36-character UUID + ".jpg"
    constexpr qsizetype uuidLength = 36;
    // The shortest match has a one-character movie name: 1 + 1 + 1 + 36 + 4 = 43. This check must
    // come first, as it keeps the slice and the index below within the name.
    if (!name.startsWith(u'.') || !name.endsWith(QLatin1StringView(".jpg")) || name.size() < 1 + 1 + 1 + uuidLength + 4)
        return false;
    // Counted from the end, because a movie name may hold dots itself. For "a.mp4" the whole name
    // has 47 characters: the UUID starts at 7 and the dot before it is at 6.
    const QStringView uuid = name.sliced(name.size() - 4 - uuidLength, uuidLength);
    if (name[name.size() - 4 - uuidLength - 1] != u'.')
        return false;
    for (qsizetype i = 0; i < uuidLength; ++i) {
        const char16_t c = uuid[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Lower-case digits only, as QUuid::toString() writes them; a UUID in capitals isn't taken
        // for one of ours.
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

namespace {

// Takes ownership of fd: closedir() closes it at the end, or close() when no stream could be made
// from it. Entries are opened and removed relative to the open directory, so a folder renamed
// during the walk doesn't lead it elsewhere. folder is only the prefix for the reported paths.
void removeTemporaries(int fd, const QString &folder, QStringList &removed, int depth)
{
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        unsigned char type = e->d_type;
        // Some file systems don't give the type with the entry. It is then read without following
        // links, and whatever is neither folder nor regular file becomes DT_LNK, which both
        // branches below skip.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        const QString text = QFile::decodeName(name);
        if (type == DT_DIR) {
            // Hidden folders are no place of the uploader's; links are never followed.
            if (name[0] == '.' || depth >= 64)
                continue;
            // O_NOFOLLOW also covers a folder replaced by a link since it was listed: the open
            // fails and the entry is skipped. Each level keeps one descriptor open, which the
            // depth limit above bounds.
            const int child = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removeTemporaries(child, folder + text + QLatin1Char('/'), removed, depth + 1);
        } else if (type == DT_REG && QN7ThumbnailMaker::isTemporaryName(text)) {
            if (::unlinkat(::dirfd(d), name, 0) == 0)
                removed << folder + text;
        }
    }
    ::closedir(d);
}

} // namespace

QStringList QN7ThumbnailMaker::removeLeftovers(const QString &folder)
{
    QStringList removed;
    // A folder that can't be opened gives an empty list, the same as one with no leftovers. The
    // empty prefix makes the paths relative, such as "sub/.clip.mp4.<UUID>.jpg".
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        removeTemporaries(fd, QString(), removed, 0);
    return removed;
}

QN7ThumbnailMaker::Result QN7ThumbnailMaker::make(const QString &moviePath, int timeLimitMs)
{
    const QFileInfo movie(moviePath);
    const QString folder = movie.absolutePath();
    const QString name = movie.fileName();
    const QString target = folder + QLatin1Char('/') + QN7Naming::madeThumbnailName(name);
    if (thumbnailExists(folder, name))
        return {Result::Kind::alreadyThere, {}};

    // Hidden, so the queue's listing never sees the half-written file.
    const QString temp = folder + QLatin1Char('/') + temporaryName(name);
    QProcess child;
    child.setProgram(helperPath());
    child.setArguments({moviePath, temp});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardOutputFile(QProcess::nullDevice());
    // Read before the fork, so that the child has the uploader's id to compare its getppid() with.
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent] {
        // Only async-signal-safe calls here: this runs between fork and exec.
        // The helper dies with the uploader (a kill -9 of it included), and never outlives it
        // decoding for nobody: when the uploader is gone already, before the death signal was
        // set, the helper ends here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#ifndef VELL_NO_ADDRESS_SPACE_LIMIT
        const rlimit memory{rlim_t(memoryLimitBytes), rlim_t(memoryLimitBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        // A movie that crashes the decoder leaves no core dump behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        [[maybe_unused]] int n = ::nice(10);
    });
    child.start();
    if (!child.waitForStarted(5000))
        return {Result::Kind::failed,
                QStringLiteral("the thumbnail maker can't be started (") + child.errorString() + QLatin1Char(')')};
    const bool finished = child.waitForFinished(timeLimitMs);
    if (!finished) {
        // The kill is followed by a wait of up to 5 s so that the child has ended, and can't write
        // the file any more, before it is removed. A limit of 1500 ms reads "1.5 s" in the
        // message.
        child.kill();
        child.waitForFinished(5000);
        QFile::remove(temp);
        return {Result::Kind::failed, QStringLiteral("decoding the movie took longer than ") +
                                          QString::number(timeLimitMs / 1000.0) + QStringLiteral(" s")};
    }
    if (child.exitStatus() != QProcess::NormalExit) {
        QFile::remove(temp);
        return {Result::Kind::failed, QStringLiteral("the movie made the decoder crash")};
    }
    if (child.exitCode() != 0) {
        QFile::remove(temp);
        // Trimmed first, so that the last line is not an empty one: of "warning\nno video
        // stream\n" only "no video stream" is shown.
        QString why = QString::fromUtf8(child.readAllStandardError()).trimmed();
        if (why.contains(QLatin1Char('\n')))
            why = why.section(QLatin1Char('\n'), -1);
        if (why.isEmpty())
            why = QStringLiteral("the thumbnail maker failed (exit ") + QString::number(child.exitCode()) +
                  QLatin1Char(')');
        return {Result::Kind::failed, why};
    }
    // Decoding takes time, and a thumbnail may have appeared meanwhile under another spelling,
    // such as clip.mp4.JPEG. The rename would not collide with that and would leave two.
    if (thumbnailExists(folder, name)) {
        QFile::remove(temp);
        return {Result::Kind::alreadyThere, {}};
    }
    QString error;
    if (renameNoReplace(temp, target, &error)) {
        // The new name survives a power cut only once the folder itself is synced.
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {Result::Kind::made, {}};
    }
    // A thumbnail that came between the last look and the rename makes the rename fail, yet the
    // movie has what it needs, so this isn't reported as a failure.
    QFile::remove(temp);
    if (thumbnailExists(folder, name))
        return {Result::Kind::alreadyThere, {}};
    return {Result::Kind::failed, error};
}
