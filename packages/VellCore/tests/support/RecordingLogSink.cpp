/*
 * Records log entries under a mutex and filters them by category on reading. messages() returns a
 * copied list, so later writes or a clear() leave a result already taken unchanged.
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
}

QStringList RecordingLogSink::messages(const QString &category) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const LogEntry &entry : m_entries) {
        if (entry.category == category)
            out.append(entry.message);
    }
    return out;
}

void RecordingLogSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
