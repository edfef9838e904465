#pragma once

#include <QByteArray>

// Writes to the console's descriptor without ever waiting for it: a terminal that stops reading
// (a paused pager, Ctrl-S, a stopped parent holding our pipe) makes a write report that it would
// block instead of holding up the thread that also writes the log file.
//
// The descriptor's own flags are shared with every process that holds it (the shell, the
// terminal), so they are left alone: a pipe is written with RWF_NOWAIT, a socket with
// MSG_DONTWAIT, a terminal through a descriptor of its own opened again through /proc with
// O_NONBLOCK (a pipe is not: a second writing end would keep its reader from seeing the end),
// and a regular file never waits for a reader. Where none of that works, a write goes only where
// poll says there is room, at most one pipe buffer's atomic size at a time.
class ConsoleOutput {
public:
    enum class Result { Done, WouldBlock, Broken };

    explicit ConsoleOutput(int fd);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput &) = delete;
    ConsoleOutput &operator=(const ConsoleOutput &) = delete;

    // Writes data from offset on, moving offset past what was written.
    Result write(const QByteArray &data, qsizetype &offset);

private:
    enum class Mode { Plain, Pipe, Reopened, Socket, Polled };

    int m_fd = -1;
    int m_ownFd = -1;
    Mode m_mode = Mode::Plain;
};
