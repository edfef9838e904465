#include "QN7WaitingFiles.h"

#include "LogText.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

size_t qHash(const QN7WaitingFiles::Identity &id, size_t seed) noexcept
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

QN7WaitingFiles::QN7WaitingFiles(const QString &forUploadFolder)
{
    // An unset folder must not turn into the working directory.
    if (forUploadFolder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(forUploadFolder);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_folder = Identity{st.st_dev, st.st_ino};
        m_folderPath = path;
    }
}

QString QN7WaitingFiles::skippedLine(const QString &path)
{
    return QStringLiteral("Not added, already waiting in forUpload: ") + escapeLogText(path);
}

bool QN7WaitingFiles::isWaitingFolder(const QString &path)
{
    if (!m_folder)
        return false;
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return false;
    return insideFolder(QByteArray(buffer));
}

bool QN7WaitingFiles::isWaitingFile(const QString &path)
{
    if (!m_folder)
        return false;
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char buffer[PATH_MAX];
    if (::realpath(bytes.constData(), buffer) && insideFolder(parentOf(QByteArray(buffer))))
        return true;
    // Another name of a waiting file keeps its inode wherever it lies.
    return st.st_nlink > 1 && waitingFiles().contains(Identity{st.st_dev, st.st_ino});
}

// One of the folders on a resolved path is the upload folder, by identity: a second mount of it
// counts too.
bool QN7WaitingFiles::insideFolder(const QByteArray &folder)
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

// Every file waiting in the upload folder, read once and only when a hard link asks.
const QSet<QN7WaitingFiles::Identity> &QN7WaitingFiles::waitingFiles()
{
    if (!m_waiting) {
        m_waiting.emplace();
        walk(m_folderPath, 0);
    }
    return *m_waiting;
}

void QN7WaitingFiles::walk(const QByteArray &folder, int depth)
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
        if (::lstat(child.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            walk(child, depth + 1);
        else if (S_ISREG(st.st_mode))
            m_waiting->insert(Identity{st.st_dev, st.st_ino});
    }
    ::closedir(dir);
}
