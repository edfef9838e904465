/*
 * Sorts the descriptor by kind once, at construction, and lets that kind pick the system call for
 * each write. A write loops until the data is out, the descriptor would block, or it fails; the
 * caller's offset keeps the progress, so the same buffer can be offered again later. The kind
 * changes after construction only when a pipe falls back to polling.
 */
#include "ConsoleOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

ConsoleOutput::ConsoleOutput(int fd) : m_fd(fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return; // a closed descriptor: writes fail and the lines are given up
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return;
    if (S_ISSOCK(st.st_mode)) {
        m_mode = Mode::Socket;
        return;
    }
    if (S_ISFIFO(st.st_mode)) {
        m_mode = Mode::Pipe;
        return;
    }
    const QByteArray path = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    m_ownFd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    m_mode = m_ownFd >= 0 ? Mode::Reopened : Mode::Polled;
}

ConsoleOutput::~ConsoleOutput()
{
    if (m_ownFd >= 0)
        ::close(m_ownFd);
}

ConsoleOutput::Result ConsoleOutput::write(const QByteArray &data, qsizetype &offset)
{
    const int fd = m_mode == Mode::Reopened ? m_ownFd : m_fd;
    while (offset < data.size()) {
        const char *p = data.constData() + offset;
        size_t left = size_t(data.size() - offset);
        if (m_mode == Mode::Polled) {
            pollfd pfd{fd, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, 0);
            if (ready == 0)
                return Result::WouldBlock;
            if (ready < 0 && errno != EINTR)
                return Result::Broken;
            if (ready < 0)
                continue;
            if (pfd.revents & (POLLERR | POLLNVAL))
                return Result::Broken;
            // Room reported by poll covers PIPE_BUF bytes on a pipe, not the whole rest, and a
            // larger write could wait. With 10000 bytes left and a PIPE_BUF of 4096, three passes
            // write 4096, 4096 and 1808.
            left = std::min<size_t>(left, PIPE_BUF);
        }
        ssize_t n = 0;
        if (m_mode == Mode::Socket) {
            n = ::send(fd, p, left, MSG_DONTWAIT);
        } else if (m_mode == Mode::Pipe) {
            iovec part{const_cast<char *>(p), left};
            // The position -1 means the current one, since a pipe cannot seek.
            n = ::pwritev2(fd, &part, 1, -1, RWF_NOWAIT);
        } else {
            n = ::write(fd, p, left);
        }
        if (n >= 0) {
            offset += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (m_mode == Mode::Pipe && errno == EOPNOTSUPP) {
            // Nothing was written, so the next pass offers the same bytes through poll.
            m_mode = Mode::Polled; // a kernel without non-waiting pipe writes
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Result::WouldBlock;
        return Result::Broken;
    }
    return Result::Done;
}
