/*
 * Records log entries under one mutex in two lists: write() appends to both, note() only to the
 * lines, and the filtering methods search copies taken by entries() and lines().
 */
#include "RecordingLogSink.h"

#include "Log.h"

std::shared_ptr<RecordingLogSink> RecordingLogSink::install()
{
    auto sink = std::make_shared<RecordingLogSink>();
    Log::shared().setSinks({sink});
    return sink;
}

void RecordingLogSink::write(const LogEntry &entry)
{
    QMutexLocker lock(&m_mutex);
    m_entries.append(entry);
    // Any level other than Error gets the "info " prefix.
    m_lines.append((entry.level == LogLevel::Error ? QStringLiteral("error ") : QStringLiteral("info ")) +
                   entry.message);
}

QList<LogEntry> RecordingLogSink::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList RecordingLogSink::messages(const QString &category) const
{
    QStringList out;
    // entries() locks and returns a copy, so this loop runs unlocked; holding m_mutex here would
    // deadlock, since QMutex is not recursive.
    for (const LogEntry &entry : entries()) {
        if (entry.category == category)
            out.append(entry.message);
    }
    return out;
}

QStringList RecordingLogSink::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList RecordingLogSink::starting(const QString &prefix) const
{
    QStringList out;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

void RecordingLogSink::note(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines.append(line);
}

void RecordingLogSink::clear()
{
    // One lock covers both lists, so no write() lands between the two clears.
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_lines.clear();
}
