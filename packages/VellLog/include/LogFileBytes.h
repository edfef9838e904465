#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads a log file without ever mapping it: a file truncated under a mapping kills the process
// with SIGBUS, and another program (or our own clearAll) may truncate a log at any time. Only
// regular files are read; a FIFO, socket or device is refused at once, without blocking.
class LogFileBytes {
public:
    explicit LogFileBytes(const QString &path);
    ~LogFileBytes();
    LogFileBytes(const LogFileBytes &) = delete;
    LogFileBytes &operator=(const LogFileBytes &) = delete;

    // False when the path is missing, unreadable or not a regular file.
    bool isOpen() const { return m_fd >= 0; }

    // Hands the file's bytes, from the first to the end as it is while reading, to chunk in
    // order. Stops early when chunk returns false. False on a read error.
    bool stream(const std::function<bool(const char *data, qsizetype size)> &chunk) const;

    // The whole file (as far as it reaches while reading); empty on error.
    QByteArray readAll() const;

    static constexpr qsizetype chunkSize = 1 << 20;

private:
    int m_fd = -1;
};
