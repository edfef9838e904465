/*
 * Collects log entries in memory so that tests can read them back by category. One mutex guards
 * the list in write(), messages() and clear(), so reading may overlap with logging from other
 * threads.
 */
#include "MemoryLogSink.h"

#include "Log.h"

std::shared_ptr<MemoryLogSink> MemoryLogSink::install()
{
    auto sink = std::make_shared<MemoryLogSink>();
    Log::shared().setSinks({sink});
    return sink;
}

void MemoryLogSink::write(const LogEntry &entry)
{
    QMutexLocker lock(&m_mutex);
    m_entries.append(entry);
}

QStringList MemoryLogSink::messages(const QString &category) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const LogEntry &entry : m_entries) {
        if (entry.category == category)
            out.append(entry.message);
    }
    return out;
}

void MemoryLogSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
