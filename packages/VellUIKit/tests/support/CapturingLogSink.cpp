/*
 * Puts one in-memory sink in place of the log's sinks and collects the lines under a mutex, so
 * entries written on other threads can be read and cleared by the test.
 */
#include "CapturingLogSink.h"

std::shared_ptr<CapturingLogSink> CapturingLogSink::install()
{
    auto sink = std::make_shared<CapturingLogSink>();
    Log::shared().setSinks({sink});
    Log::shared().setMinimumLevel(LogLevel::Info);
    return sink;
}

void CapturingLogSink::write(const LogEntry &entry)
{
    QMutexLocker lock(&m_mutex);
    m_lines << (entry.level == LogLevel::Error ? QStringLiteral("error ") : QStringLiteral("info ")) + entry.message;
}

QStringList CapturingLogSink::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList CapturingLogSink::starting(const QString &prefix) const
{
    QStringList out;
    // lines() takes the mutex and hands back a copy; holding it here as well would deadlock, as a
    // QMutex is not recursive.
    for (const QString &l : lines())
        if (l.startsWith(prefix))
            out << l;
    return out;
}

void CapturingLogSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void CapturingLogSink::note(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines << line;
}
