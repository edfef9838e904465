/*
 * Records log entries in memory between construction and destruction, after which the log has an
 * empty list of sinks.
 */
#include "LogCapture.h"

#include "Log.h"

class LogCapture::Sink : public LogSink {
public:
    void write(const LogEntry &entry) override
    {
        // Shared with entries(), which copies the list under the same lock, so logging threads and
        // the test don't collide.
        QMutexLocker lock(&mutex);
        entries.append(entry);
    }
    mutable QMutex mutex;
    QList<LogEntry> entries;
};

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>())
{
    Log::shared().setSinks({m_sink});
}

LogCapture::~LogCapture()
{
    Log::shared().setSinks({});
}

QStringList LogCapture::messages(const QString &category) const
{
    QStringList out;
    for (const LogEntry &e : entries())
        if (e.category == category)
            out << e.message;
    return out;
}

QList<LogEntry> LogCapture::entries() const
{
    QMutexLocker lock(&m_sink->mutex);
    return m_sink->entries;
}
