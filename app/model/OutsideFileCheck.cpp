/*
 * Each path runs through a fixed chain of checks: it must exist, resolve, lie outside the kernel's
 * file systems, be a folder or regular file, and not be waiting already. The first check that
 * fails writes a log line and a reason and ends that path; one that passes them all becomes a URL,
 * directly or through a link made for it. One Sorter serves the whole request, so what it learns
 * about folders for one path is reused for the next. The order matters: the later checks use the
 * stat result and the resolved path of the earlier ones.
 */
#include "OutsideFileCheck.h"

#include "FilePathBytes.h"
#include "LogText.h"
#include "PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Inode numbers repeat across file systems, so only the pair with the device tells two files
// apart.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};

size_t qHash(const Identity &id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

QByteArray lastComponent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// For "/a/b" this is "/a", and for "/a" it is "/". The root is its own parent, so a climb has to
// stop there itself.
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// On failure errno is still the one realpath set, and take() reads it for the reason.
std::optional<QByteArray> resolved(const QByteArray &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return std::nullopt;
    return QByteArray(buffer);
}

// What the kernel makes up on reading (/proc, /sys) is no photo of the person's, whatever it is
// called: /proc/self/environ would carry the program's own environment to the service.
bool inSystemFiles(const QByteArray &real)
{
    // The added slash keeps a folder such as "/process" from matching "/proc".
    for (const char *root : {"/proc", "/sys"})
        if (real == root || real.startsWith(QByteArray(root) + '/'))
            return true;
    struct statfs fs {};
    // Catches the same file systems mounted somewhere else. If statfs fails, the path counts as an
    // ordinary one.
    if (::statfs(real.constData(), &fs) != 0)
        return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

class Sorter {
public:
    Sorter(const QByteArray &forUpload, const QString &staging) : m_staging(staging)
    {
        struct stat st {};
        // Without an existing folder m_folder stays empty, and isWaiting() then answers false for
        // every path.
        if (::stat(forUpload.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            m_folder = Identity{st.st_dev, st.st_ino};
            m_folderPath = forUpload;
        }
    }

    void take(const QByteArray &path, OutsideFileCheck::Result &r)
    {
        const QString shown = escapeLogText(FilePathBytes::logText(path));
        const QString name = FilePathBytes::readableName(lastComponent(path));
        // The log gets the whole escaped path, the person only the last name with a reason that
        // may be worded differently.
        const auto leaveOut = [&](bool error, const QString &why, const QString &reason) {
            r.log.append({error, QStringLiteral("Not added, ") + why + QStringLiteral(": ") + shown});
            r.notAdded << name + QStringLiteral(": ") + reason;
        };
        if (path.isEmpty()) {
            r.log.append({true, QStringLiteral("Not added: the path handed over is empty")});
            r.notAdded << QStringLiteral("(an empty path): the path is empty");
            return;
        }
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            // Saved at once, because building the messages below may change errno.
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR)
                leaveOut(true, QStringLiteral("no such file"), QStringLiteral("no such file"));
            else
                leaveOut(true, QString::fromLocal8Bit(std::strerror(err)), QString::fromLocal8Bit(std::strerror(err)));
            return;
        }
        const std::optional<QByteArray> real = resolved(path);
        if (!real) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            leaveOut(true, why, why);
            return;
        }
        if (inSystemFiles(*real)) {
            leaveOut(true, QStringLiteral("it lies in /proc or /sys"), QStringLiteral("not a file of its own"));
            return;
        }
        // stat followed links, so a link to a pipe or a device is refused here too, while a link
        // to a folder passes.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            leaveOut(true, QStringLiteral("not a regular file"), QStringLiteral("not a regular file"));
            return;
        }
        // Logged without the error mark, as nothing went wrong, but still listed among what was
        // not added.
        if (isWaiting(*real, st)) {
            leaveOut(false, QStringLiteral("already waiting in forUpload"),
                     QStringLiteral("already waiting in forUpload"));
            return;
        }
        if (FilePathBytes::survivesText(path)) {
            // The URL carries the path as handed over, not the resolved one, so a link keeps its
            // own name.
            r.urls << QUrl::fromLocalFile(QFile::decodeName(path));
            return;
        }
        // Qt would open another name than this one: the station gets a link of the program's own,
        // named as the naming rules take it, to the file the bytes name.
        const QString staged = stage(*real, name);
        if (staged.isEmpty()) {
            leaveOut(true, QStringLiteral("its name is not UTF-8 and no link could be made for it"),
                     QStringLiteral("its name could not be read"));
            return;
        }
        // The folder is recorded rather than the link: the caller removes it whole once the import
        // is over.
        r.stagedPaths << QFileInfo(staged).path();
        r.urls << QUrl::fromLocalFile(staged);
        // When only a folder above has the odd bytes, the file's own name is unchanged and there
        // is nothing to report.
        if (!FilePathBytes::survivesText(lastComponent(path)))
            r.log.append({false, QStringLiteral("Added under another name, its name is not UTF-8: ") + shown +
                                     QStringLiteral(" as ") + escapeLogText(name)});
    }

private:
    // In forUpload, or forUpload itself, by identity: one of the folders on the resolved path is
    // the folder; or a hard link of a file waiting there.
    bool isWaiting(const QByteArray &real, const struct stat &st)
    {
        if (!m_folder)
            return false;
        if (Identity{st.st_dev, st.st_ino} == *m_folder)
            return true;
        // Starts at the parent, since the item itself was compared just above.
        if (insideFolder(parentOf(real)))
            return true;
        // A link count of 1 means the file has no second name, so the walk through forUpload is
        // spared for most files.
        if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            return waitingFiles().contains(Identity{st.st_dev, st.st_ino});
        return false;
    }

    // Climbs towards the root until a folder matches, and stores the answer for every folder
    // passed. With forUpload at /u/up, asking for /u/up/a/b looks at b, a and up and stores true
    // for all three; /u/up/a/c then needs only one stat. A folder that cannot be read by stat
    // leaves the answer to its parent.
    bool insideFolder(const QByteArray &folder)
    {
        if (const auto known = m_inside.constFind(folder); known != m_inside.cend())
            return *known;
        bool inside = false;
        struct stat st {};
        if (::stat(folder.constData(), &st) == 0 && Identity{st.st_dev, st.st_ino} == *m_folder)
            inside = true;
        else if (folder != "/")
            inside = insideFolder(parentOf(folder));
        m_inside.insert(folder, inside);
        return inside;
    }

    // Every file waiting in forUpload, read once and only when a hard link asks.
    const QSet<Identity> &waitingFiles()
    {
        if (!m_waiting) {
            // Set before the walk, which inserts into it; a folder with no files leaves an empty
            // set that still counts as read.
            m_waiting.emplace();
            walk(m_folderPath, 0);
        }
        return *m_waiting;
    }

    void walk(const QByteArray &folder, int depth)
    {
        // As deep as the queue lists; a loop of links is never entered (links are not followed).
        if (depth > 64)
            return;
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const QByteArray child = folder + '/' + entry->d_name;
            struct stat st {};
            // lstat, so a link is neither entered nor counted as a waiting file. An entry that has
            // vanished meanwhile is passed over.
            if (::lstat(child.constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                walk(child, depth + 1);
            else if (S_ISREG(st.st_mode))
                m_waiting->insert(Identity{st.st_dev, st.st_ino});
        }
        ::closedir(dir);
    }

    // Returns the link's path, or an empty string on any failure, which take() reports.
    // makePrivateFolder() answers with an empty value on success, hence the negated tests.
    QString stage(const QByteArray &real, const QString &name)
    {
        if (m_staging.isEmpty() || !PlatformPaths::makePrivateFolder(m_staging).isEmpty())
            return {};
        // A folder of its own for each link: two names that read alike never meet.
        static std::atomic<int> staged{0};
        // Process 4242 gets "4242-1", then "4242-2"; the counter is shared by all Sorters of the
        // process.
        const QString folder = m_staging + QStringLiteral("/%1-%2").arg(::getpid()).arg(++staged);
        if (!PlatformPaths::makePrivateFolder(folder).isEmpty())
            return {};
        const QString link = folder + u'/' + name;
        if (::symlink(real.constData(), QFile::encodeName(link).constData()) != 0) {
            // The caller never hears of this folder, so it has to be removed here.
            QDir(folder).removeRecursively();
            return {};
        }
        return link;
    }

    QString m_staging;
    std::optional<Identity> m_folder;
    QByteArray m_folderPath;
    // Answers by folder path, kept as long as the Sorter: a folder moved during the request is not
    // noticed.
    QHash<QByteArray, bool> m_inside;
    // Empty means not read yet, which differs from read and found to hold nothing.
    std::optional<QSet<Identity>> m_waiting;
};

} // namespace

OutsideFileCheck::Result OutsideFileCheck::sort(const QByteArrayList &paths, const QByteArray &forUpload,
                                                const QString &staging)
{
    Result r;
    Sorter sorter(forUpload, staging);
    for (const QByteArray &path : paths)
        sorter.take(path, r);
    return r;
}
