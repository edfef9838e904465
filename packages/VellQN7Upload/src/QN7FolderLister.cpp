// The folder walk, the comparison with the index and the stability rule.

#include "QN7FolderLister.h"

#include "QN7LogText.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name the engine can carry through log lines, form data and the done folder unchanged:
// valid UTF-8 with no control character.
bool isCleanName(const char *s, size_t n)
{
    // Bytes are taken as unsigned, because where char is signed those from 0x80 up would be
    // negative and fail as control characters. An ASCII name is settled by this loop alone,
    // without decoding.
    bool ascii = true;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        if (c >= 0x80)
            ascii = false;
    }
    if (ascii)
        return true;
    // Invalid bytes decode to U+FFFD, which encodes back as EF BF BD, so a name that does not
    // survive the round trip was not valid UTF-8.
    const QString decoded = QString::fromUtf8(s, qsizetype(n));
    if (decoded.toUtf8() != QByteArray::fromRawData(s, qsizetype(n)))
        return false;
    // The C1 controls take two bytes in UTF-8 and so pass the byte loop: U+0085, stored as C2 85,
    // is refused here, as are the line and paragraph separators.
    for (QChar c : decoded) {
        const ushort u = c.unicode();
        if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// Valid UTF-8 stays readable and passes through qn7LogSafe. Otherwise every byte outside printable
// ASCII is escaped, even those of valid characters: the bytes 61 C3 A9 FF give a\xc3\xa9\xff.
QString escapedName(const QByteArray &bytes)
{
    QString out;
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() == bytes)
        return qn7LogSafe(decoded);
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

// The state of one walk, set up by list() and shared by the whole recursion of dir(), which
// appends to `out`. `out` and `known` are borrowed and must outlive the walk.
struct Walk {
    QString rootPath; // without trailing "/"
    QStringList movieExtensionsLower;
    bool haveSkip = false;
    dev_t skipDev = 0;
    ino_t skipIno = 0;
    QN7FolderLister::Listing *out = nullptr;
    const QHash<QString, QN7Entry> *known = nullptr;

    // Quick test on the last extension before the full classification, which only ever says
    // "media" for these extensions.
    bool mayBeMedia(const char *name, size_t n) const
    {
        // A leading dot starts no extension, so a bare .jpg fails here. In IMG_1.JPG the dot is at
        // index 5 of 9 bytes, so len is 9 - 6 = 3 and ext becomes jpg.
        const char *dot = static_cast<const char *>(memrchr(name, '.', n));
        if (!dot || dot == name)
            return false;
        const size_t len = n - size_t(dot + 1 - name);
        // Keeps ext within its 17 bytes, 16 for the extension and one for the closing zero. A
        // longer extension never counts as media, even a configured one.
        if (len == 0 || len > 16)
            return false;
        char ext[17];
        for (size_t i = 0; i < len; ++i) {
            const char c = dot[1 + i];
            ext[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        ext[len] = 0;
        const QLatin1StringView e(ext, qsizetype(len));
        if (e == QLatin1StringView("jpg") || e == QLatin1StringView("jpeg") || e == QLatin1StringView("png"))
            return true;
        for (const QString &m : movieExtensionsLower)
            if (m == QString::fromUtf8(ext, qsizetype(len)))
                return true;
        return false;
    }

    // Left out, and said: a photo-named link or FIFO, or a linked folder, is something a person
    // put there to be sent.
    void noteNotRegular(int dirFd, const char *name, size_t n, unsigned char type, const QByteArray &relBytes)
    {
        const char *what = nullptr;
        if (type == DT_LNK) {
            struct stat target;
            // Flag 0 follows the link, so this asks what it points to. For a dangling link the
            // call fails and the name alone decides.
            if (fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                what = "symbolic link to a folder";
            else if (mayBeMedia(name, n))
                what = "symbolic link";
        } else if (mayBeMedia(name, n)) {
            what = type == DT_FIFO ? "FIFO" : type == DT_SOCK ? "socket" : "device or other special file";
        }
        if (what)
            out->notRegular << escapedName(relBytes + QByteArray(name, qsizetype(n))) + QStringLiteral(" (") +
                                   QLatin1StringView(what) + QLatin1Char(')');
    }

    // Takes over `fd`: each early return closes it, and after fdopendir it belongs to the stream
    // that closedir ends. relBytes and relPrefix are the same relative path, raw for messages and
    // decoded for entries, empty at the root and otherwise ending in a slash, as in a/b/. One
    // descriptor stays open per level while subfolders are walked.
    void dir(int fd, const QByteArray &relBytes, const QString &relPrefix)
    {
        struct stat dst;
        if (fstat(fd, &dst) != 0) {
            ::close(fd);
            return;
        }
        // Device and inode are compared instead of text, so the skipped tree is recognised however
        // its path is spelled.
        if (haveSkip && dst.st_dev == skipDev && dst.st_ino == skipIno) {
            ::close(fd);
            return;
        }
        DIR *d = fdopendir(fd);
        if (!d) {
            ::close(fd);
            return;
        }
        const QString dirPath = rootPath + QLatin1Char('/') + relPrefix;
        while (struct dirent *e = readdir(d)) {
            const char *name = e->d_name;
            if (name[0] == '.')
                continue; // hidden items, "." and ".."
            const size_t n = strlen(name);
            unsigned char type = e->d_type;
            struct stat st;
            bool haveStat = false;
            // Some file systems give no type in the directory entry. The status read for it is
            // kept for the size and time below, and what fits none of the tests becomes DT_CHR,
            // which noteNotRegular reports as a device or other special file.
            if (type == DT_UNKNOWN) {
                if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStat = true;
                type = S_ISDIR(st.st_mode)    ? DT_DIR
                       : S_ISREG(st.st_mode)  ? DT_REG
                       : S_ISLNK(st.st_mode)  ? DT_LNK
                       : S_ISFIFO(st.st_mode) ? DT_FIFO
                       : S_ISSOCK(st.st_mode) ? DT_SOCK
                                              : DT_CHR;
            }
            if (type == DT_DIR) {
                // A folder with such a name is left out with all it holds, since its name would be
                // part of every path below it.
                if (!isCleanName(name, n)) {
                    out->badNames << escapedName(relBytes + QByteArray(name, qsizetype(n))) + QLatin1Char('/');
                    continue;
                }
                // Opened relative to the parent's descriptor and with O_NOFOLLOW, so an item
                // replaced by a link since readdir fails to open instead of leading the walk
                // elsewhere.
                const int child = openat(dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0)
                    continue; // unreadable subfolders are skipped silently
                const QByteArray childRel = relBytes + QByteArray(name, qsizetype(n)) + '/';
                dir(child, childRel, relPrefix + QString::fromUtf8(name, qsizetype(n)) + QLatin1Char('/'));
                continue;
            }
            if (type != DT_REG) {
                noteNotRegular(dirfd(d), name, n, type, relBytes);
                continue;
            }
            // Tested before the name is judged, so a badly named file is reported only if its
            // extension looks like media.
            if (!mayBeMedia(name, n))
                continue;
            if (!isCleanName(name, n)) {
                out->badNames << escapedName(relBytes + QByteArray(name, qsizetype(n)));
                continue;
            }
            // The item may have gone or changed since readdir: a failed status drops it, and its
            // type is checked again on the status that supplies size and time.
            if (!haveStat && fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(st.st_mode))
                continue;
            const QN7Nanos seenAt = qn7MonotonicNow();
            // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007. Whole seconds would miss
            // a rewrite within one second that keeps the size.
            const qint64 mdate = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
            const QString fileName = QString::fromUtf8(name, qsizetype(n));
            const QString path = dirPath + fileName;
            if (known) {
                // A file listed before, unchanged: its entry stands as it is.
                const auto k = known->constFind(path);
                // Size and time must both match. entries and seenAt get one element each, here and
                // at the end of the loop, which keeps them parallel.
                if (k != known->cend() && k->size == qint64(st.st_size) && k->mdate == mdate) {
                    out->entries << *k;
                    out->seenAt << seenAt;
                    continue;
                }
            }
            const std::optional<QN7ItemKind> kind = QN7Naming::kind(fileName, movieExtensionsLower);
            if (!kind)
                continue;
            out->entries << QN7Entry::make(path, relPrefix + fileName, *kind, qint64(st.st_size), mdate, fileName);
            out->seenAt << seenAt;
        }
        closedir(d);
    }
};

} // namespace

QN7FolderLister::Listing QN7FolderLister::list(const QString &folder, const QStringList &movieExtensions,
                                               const QString &skipTree, qsizetype expected,
                                               const QHash<QString, QN7Entry> *known)
{
    Listing listing;
    // Room for what the index holds and a little more; a first walk, which knows nothing yet,
    // starts with room for a modest folder and grows from there.
    const qsizetype room = expected > 0 ? expected + expected / 16 + 16 : firstWalkRoom;
    // An expected count of 1600 makes room for 1600 + 100 + 16 = 1716 entries.
    listing.entries.reserve(room);
    listing.seenAt.reserve(room);
    QString root = QDir::cleanPath(folder);
    if (root.isEmpty())
        return listing;
    // Without O_NOFOLLOW the root itself may be a symbolic link. Only ENOENT sets `missing`; a
    // folder that exists but cannot be opened gives an empty listing with `missing` false, and
    // folderProblem can name the reason.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.missing = errno == ENOENT;
        return listing;
    }
    Walk walk;
    // dir() puts a slash after rootPath, so the root / is kept as empty text; otherwise its paths
    // would begin with two slashes.
    walk.rootPath = root == QLatin1String("/") ? QString() : root;
    for (const QString &m : movieExtensions)
        walk.movieExtensionsLower << m.toLower();
    if (!skipTree.isEmpty()) {
        struct stat st;
        if (::stat(QFile::encodeName(skipTree).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            walk.haveSkip = true;
            walk.skipDev = st.st_dev;
            walk.skipIno = st.st_ino;
        }
    }
    walk.out = &listing;
    walk.known = known;
    walk.dir(fd, QByteArray(), QString());
    return listing;
}

// One pass over the listing finds new files, size records and stability changes, and counts the
// known paths it meets; the old maps are searched only if a count falls short. Nothing is applied
// here. Each path must be listed once, because a duplicate would be counted twice and could hide a
// removal.
QN7FolderLister::Comparison QN7FolderLister::compare(const QList<QN7Entry> &listing,
                                                     const QHash<QString, QN7Entry> &index,
                                                     const QHash<QString, QN7SizeRecord> &remembered, QN7Nanos now,
                                                     double stableSeconds, const QSet<QString> &previousStable,
                                                     const QList<QN7Nanos> &seenAt)
{
    // Each file is judged at the time it was looked at when the walk says so; `now` otherwise.
    const bool perFile = seenAt.size() == listing.size();
    qsizetype i = -1;
    Comparison c;
    qsizetype inIndex = 0, inRemembered = 0, inStable = 0;
    // Against an empty index everything is new: the listing itself, shared, is the list.
    const bool allNew = index.isEmpty();
    if (allNew)
        c.added = listing;
    // Without remembered sizes every listed file gets a record: made room for once, not grown.
    if (remembered.isEmpty())
        c.seenChanged.reserve(listing.size());
    for (const QN7Entry &e : listing) {
        ++i;
        // Capped at `now`, so no record begins later than the comparison itself.
        const QN7Nanos at = perFile ? std::min(seenAt[i], now) : now;
        if (!allNew) {
            if (index.contains(e.path))
                ++inIndex;
            else
                c.added << e;
        }
        const auto prev = remembered.constFind(e.path);
        bool stable;
        if (prev != remembered.cend()) {
            ++inRemembered;
            if (prev->size == e.size && prev->mdate == e.mdate) {
                // With since at 10 s, `at` at 13 s and a limit of 2 s, the age of 3 s makes the
                // file stable. The record is not rewritten, so the age keeps growing from its
                // start.
                stable = double(at - prev->since) / 1e9 >= stableSeconds;
            } else {
                // Another size or time starts the wait afresh, so the file is stable at once only
                // when no wait is asked for.
                c.seenChanged.insert(e.path, QN7SizeRecord{e.size, e.mdate, at});
                stable = stableSeconds <= 0;
            }
        } else {
            c.seenChanged.insert(e.path, QN7SizeRecord{e.size, e.mdate, at});
            stable = stableSeconds <= 0;
        }
        if (previousStable.contains(e.path)) {
            ++inStable;
            if (!stable)
                c.becameUnstable << e.path;
        } else if (stable) {
            c.becameStable << e.path;
        }
    }

    // Paths that earlier maps hold and this listing lacks: found through a set of the listed
    // paths, made only when the counts say there are any.
    const bool indexLeft = inIndex < index.size();
    const bool seenLeft = inRemembered < remembered.size();
    const bool stableLeft = inStable < previousStable.size();
    // With 5 files in the index and 4 of them met, 4 < 5 tells that one is gone. When nothing is
    // missing, the set is never built.
    if (indexLeft || seenLeft || stableLeft) {
        QSet<QString> listed;
        listed.reserve(listing.size());
        for (const QN7Entry &e : listing)
            listed.insert(e.path);
        if (indexLeft)
            for (auto it = index.cbegin(); it != index.cend(); ++it)
                if (!listed.contains(it.key()))
                    c.removed << it.key();
        if (seenLeft)
            for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
                if (!listed.contains(it.key()))
                    c.seenDropped << it.key();
        // The main loop sees listed files only, so a stable file that has gone leaves the stable
        // set here.
        if (stableLeft)
            for (const QString &path : previousStable)
                if (!listed.contains(path))
                    c.becameUnstable << path;
    }

    // Without a wait the files of seenChanged are stable already, so they need no due order.
    if (stableSeconds > 0 && !c.seenChanged.isEmpty()) {
        c.dueOrder.reserve(c.seenChanged.size());
        for (auto it = c.seenChanged.cbegin(); it != c.seenChanged.cend(); ++it)
            c.dueOrder.append({it.value().since, it.key()});
        std::sort(c.dueOrder.begin(), c.dueOrder.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    // 150 added and 50 removed make 200 and are still patched; one more brings the full map.
    // freshComplete is set even for an empty listing, which tells an empty map from one that was
    // not made.
    if (index.isEmpty() || c.added.size() + c.removed.size() > patchLimit) {
        c.fresh.reserve(listing.size());
        for (const QN7Entry &e : listing)
            c.fresh.insert(e.path, e);
        c.freshComplete = true;
    }
    return c;
}

// compare puts a path in at most one of the two lists, so the order of the loops does not matter.
QSet<QString> QN7FolderLister::Comparison::stableAfter(QSet<QString> previous) const
{
    for (const QString &p : becameUnstable)
        previous.remove(p);
    for (const QString &p : becameStable)
        previous.insert(p);
    return previous;
}

QHash<QString, QN7SizeRecord> QN7FolderLister::Comparison::seenAfter(QHash<QString, QN7SizeRecord> remembered) const
{
    for (const QString &p : seenDropped)
        remembered.remove(p);
    // insert replaces the record of a known path, which restarts its wait.
    for (auto it = seenChanged.cbegin(); it != seenChanged.cend(); ++it)
        remembered.insert(it.key(), it.value());
    return remembered;
}

std::optional<QString> QN7FolderLister::folderProblem(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    // A missing folder is no problem here; after any other stat failure opendir is tried and
    // supplies the error to report.
    if (::stat(path.constData(), &st) != 0 && errno == ENOENT)
        return std::nullopt;
    DIR *d = opendir(path.constData());
    if (!d) {
        // Kept at once, since later calls may change errno. EACCES gives "Permission denied (POSIX
        // 13)" on Linux.
        const int err = errno;
        return QString::fromLocal8Bit(strerror(err)) + QStringLiteral(" (POSIX ") + QString::number(err) +
               QLatin1Char(')');
    }
    closedir(d);
    return std::nullopt;
}

QString QN7FolderLister::problemText(const QString &problem, const QString &folder)
{
    // Cuts at the marker that folderProblem appends; a text without it is shown whole.
    const qsizetype cut = problem.indexOf(QLatin1String(" (POSIX"));
    return QStringLiteral("Can't read ") + folder + QStringLiteral(" — ") + (cut >= 0 ? problem.left(cut) : problem);
}

std::optional<QString> QN7FolderLister::doneFolderProblem(const QN7UploadConfig &config)
{
    const QString upload = QDir::cleanPath(config.forUploadFolder.toLocalFile());
    const QString done = QDir::cleanPath(config.doneFolder.toLocalFile());
    // A URL that names no local file gives an empty path, and then there is nothing to compare.
    if (upload.isEmpty() || done.isEmpty())
        return std::nullopt;
    auto inside = [](const QString &child, const QString &parent) {
        if (child == parent)
            return true;
        // The closing slash keeps /up2 from counting as inside /up; the root / already ends in
        // one.
        const QString prefix = parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/');
        return child.startsWith(prefix);
    };
    bool bad = inside(done, upload);
    if (!bad) {
        // Links can make two different texts name the same place.
        const QString cu = QFileInfo(upload).canonicalFilePath();
        const QString cd = QFileInfo(done).canonicalFilePath();
        // A path that does not exist has an empty canonical form, and then the comparison of the
        // texts stands.
        bad = !cu.isEmpty() && !cd.isEmpty() && inside(cd, cu);
    }
    if (!bad)
        return std::nullopt;
    return done == upload ? QStringLiteral("the done folder is the upload folder")
                          : QStringLiteral("the done folder lies inside the upload folder");
}
