/*
 * Passes each entry to the emitter if one was given, otherwise to the system log, after mapping
 * its level to a priority. Loggers are cached by category under m_lock.
 */
#include "OSLogSink.h"

#include "SystemLog.h"

OSLogSink::OSLogSink(const QString &subsystem, Emitter emitter) : m_subsystem(subsystem), m_emitter(std::move(emitter))
{
}

OSLogSink::Logger OSLogSink::logger(const QString &category)
{
    // Held across lookup and insert, so two threads bringing the same new category make one logger
    // between them.
    std::lock_guard lock(m_lock);
    auto it = m_loggers.constFind(category);
    if (it != m_loggers.constEnd())
        return *it;
    Logger made{m_subsystem, category, category.toUtf8()};
    m_loggers.insert(category, made);
    return made;
}

qsizetype OSLogSink::loggerCount() const
{
    std::lock_guard lock(m_lock);
    return m_loggers.size();
}

void OSLogSink::write(const LogEntry &entry)
{
    // A copy, so m_lock is already released when the emitter or the system log is called.
    const Logger log = logger(entry.category);
    SystemLog::Priority priority = SystemLog::Priority::Info;
    switch (entry.level) {
    case LogLevel::Error:
        priority = SystemLog::Priority::Error;
        break;
    case LogLevel::Info:
        priority = SystemLog::Priority::Info;
        break;
    case LogLevel::Debug:
        priority = SystemLog::Priority::Debug;
        break;
    }
    if (m_emitter) {
        m_emitter(Record{log.subsystem, log.category, int(priority), entry.message});
        return;
    }
    SystemLog::send(log.subsystem, log.category, priority, entry.message);
}
