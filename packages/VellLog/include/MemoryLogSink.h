#pragma once

#include "LogSink.h"

#include <QList>
#include <QObject>

#include <mutex>
#include <optional>

// Keeps the newest entries in memory for an on-screen console, bounded by a capacity, and can
// load the tail of a log file back into entries. The list lives on the main thread; write()
// may come from any thread and only queues the entry. Views follow the list row by row through
// the change signals, which fire after the list changed.
//
// Release the sink on the main thread (it is a QObject living there).
class MemoryLogSink : public QObject, public LogSink {
    Q_OBJECT
public:
    // A negative capacity counts as 0.
    explicit MemoryLogSink(qsizetype capacity, QObject *parent = nullptr);
    ~MemoryLogSink() override;

    // Any thread: the entry reaches the list on the main thread, in the order of the calls.
    void write(const LogEntry &entry) override;

    // Main thread only from here on.
    const QList<LogEntry> &entries() const { return m_entries; }
    qsizetype capacity() const { return m_capacity; }
    // Only stores the value; the list is trimmed at the next append or load. Negative counts as 0.
    void setCapacity(qsizetype capacity);

    void append(const LogEntry &entry);
    void clear();
    // Puts the parsed entries of the file's last lines ahead of those already held. An
    // unreadable file changes nothing. A negative count counts as 0.
    void load(const QString &path, qsizetype lines);

    // The inverse of LogEntry::formattedLine; a non-empty line that does not start with a time
    // becomes an info entry dated at the start of 1970 with the whole text as its message.
    static std::optional<LogEntry> parseLine(const QString &text);

    // Delivers what write() queued so far (the main thread does it by itself soon after).
    void drainPending();

Q_SIGNALS:
    // count entries were added at the end.
    void appended(qsizetype count);
    // count entries were put at the front (a load).
    void prepended(qsizetype count);
    // count of the oldest entries were removed.
    void trimmedFront(qsizetype count);
    void cleared();
    void capacityChanged(qsizetype capacity);

private:
    void appendAll(QList<LogEntry> entries);
    void trim();

    QList<LogEntry> m_entries;
    qsizetype m_capacity = 0;

    std::mutex m_pendingLock;
    QList<LogEntry> m_pending;  // guarded by m_pendingLock
    bool m_drainPosted = false; // guarded by m_pendingLock
};
