/*
 * Reads a regular file in chunks through one descriptor, opened in the constructor and closed in
 * the destructor. An empty path, a failed open or anything but a regular file stores no
 * descriptor.
 */
#include "LogFileBytes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFileBytes::LogFileBytes(const QString &path)
{
    if (path.isEmpty())
        return;
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

LogFileBytes::~LogFileBytes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LogFileBytes::stream(const std::function<bool(const char *, qsizetype)> &chunk) const
{
    if (m_fd < 0)
        return false;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        // The explicit offset leaves the descriptor's own position alone, so each call starts at
        // byte 0.
        const ssize_t n = ::pread(m_fd, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        offset += n;
        // A callback that returns false stops the read early, which still counts as success.
        if (!chunk(buffer.constData(), qsizetype(n)))
            return true;
    }
}

QByteArray LogFileBytes::readAll() const
{
    QByteArray all;
    const bool ok = stream([&all](const char *data, qsizetype size) {
        all.append(data, size);
        return true;
    });
    // An error midway discards what was gathered, so an empty result means either failure or an
    // empty file.
    return ok ? all : QByteArray();
}
