#pragma once

#include "LogEntry.h"
#include "LogSink.h"

#include <atomic>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

class RotatingFileLogSink;

using LogSinkList = std::vector<std::shared_ptr<LogSink>>;

// The process-wide log facade. Every call that passes the level test becomes one LogEntry that
// each sink receives in list order on the caller's thread.
class Log {
public:
    static Log &shared();

    LogLevel minimumLevel() const { return LogLevel(m_minimumLevel.load(std::memory_order_relaxed)); }
    void setMinimumLevel(LogLevel level) { m_minimumLevel.store(int(level), std::memory_order_relaxed); }

    LogSinkList sinks() const;
    // Safe while other threads log: a call in flight finishes with the list it started with.
    void setSinks(LogSinkList sinks);

    void log(LogLevel level, const QString &category, const QString &message,
             const std::source_location &where = std::source_location::current());
    void error(const QString &category, const QString &message,
               const std::source_location &where = std::source_location::current());
    void info(const QString &category, const QString &message,
              const std::source_location &where = std::source_location::current());
    void debug(const QString &category, const QString &message,
               const std::source_location &where = std::source_location::current());
    // Level info, written whatever the minimum level is (the start-up banner).
    void always(const QString &category, const QString &message,
                const std::source_location &where = std::source_location::current());

    // Waits until every installed sink has handed on what it accepted so far (before quitting).
    void flush();

    // The first installed RotatingFileLogSink, or null.
    static std::shared_ptr<RotatingFileLogSink> fileSink();
    static std::optional<QString> fileLoggingError();

    Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

private:
    void dispatch(LogLevel level, const QString &category, const QString &message, const std::source_location &where);

    std::atomic<int> m_minimumLevel{int(LogLevel::Info)};
    std::atomic<std::shared_ptr<const LogSinkList>> m_sinks;
};
