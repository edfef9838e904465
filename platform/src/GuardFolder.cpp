/*
 * Opens a folder, checks that it belongs to this user and that nobody else may write in it, and
 * then holds its descriptor. Path preparation comes first, then the open, then checks on the
 * opened folder itself. Each object owns at most one descriptor, with -1 meaning none; moves
 * transfer it and the destructor closes it. A failed open returns an object that is not open, with
 * the reason in why.
 */
#include "GuardFolder.h"

#include "GuardText.h"
#include "PlatformPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

GuardFolder::GuardFolder(GuardFolder &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

GuardFolder &GuardFolder::operator=(GuardFolder &&other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed before it is overwritten, or it would leak; the
        // self-move test keeps it from being closed and lost.
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

GuardFolder::~GuardFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The why pointer is written on success and failure alike, so it must not be null.
GuardFolder GuardFolder::open(const QString &path, Making making, QString *why)
{
    GuardFolder folder;
    const QString clean = QDir::cleanPath(path);
    QString failed;
    if (making == Making::whenMissing)
        failed = PlatformPaths::makeFolder(clean, 0700);
    else if (making == Making::programsOwn)
        failed = PlatformPaths::makePrivateFolder(clean);
    if (!failed.isEmpty()) {
        *why = failed;
        return folder;
    }
    const QByteArray native = QFile::encodeName(clean);
    // O_NOFOLLOW refuses a link only in the last path component; links in parent folders are still
    // followed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once, before later calls can change it.
        const int err = errno;
        *why = err == ELOOP || err == ENOTDIR
                   ? QStringLiteral("it is not a folder of its own (a symbolic link or a file)")
                   : GuardText::systemError(err);
        return folder;
    }
    struct stat st {};
    // Checking the descriptor rather than the path means the folder checked is the one held, even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        *why = GuardText::systemError(errno);
        ::close(fd);
        return folder;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
        ::close(fd);
        return folder;
    }
    // Reading by others is allowed: mode 0755 passes, while 0775 fails on the group write bit.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("others may write in it (mode %1)").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        ::close(fd);
        return folder;
    }
    folder.m_path = clean;
    folder.m_fd = fd;
    why->clear();
    return folder;
}

QString GuardFolder::socketAddress(const QString &name) const
{
    if (m_fd < 0)
        return {};
    // Only where /proc shows this very folder under the descriptor.
    const QString viaFd = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    struct stat shown {
    }, held{};
    // Matching device and inode numbers prove that both lead to the same folder. The resulting
    // address works only in this process and while the descriptor stays open.
    if (::stat(QFile::encodeName(viaFd).constData(), &shown) == 0 && ::fstat(m_fd, &held) == 0 &&
        shown.st_dev == held.st_dev && shown.st_ino == held.st_ino)
        return viaFd + u'/' + name;
    const QString direct = m_path + u'/' + name;
    // Strictly less leaves room for the terminating zero byte; the length is measured in encoded
    // bytes, not characters.
    if (size_t(QFile::encodeName(direct).size()) < sizeof(sockaddr_un::sun_path))
        return direct;
    return {};
}
