#pragma once

#include "LogSink.h"

#include <QMutex>
#include <QStringList>

#include <memory>

// Keeps every entry it receives; installed as the only sink of Log::shared() by install().
class MemoryLogSink : public LogSink {
public:
    // Replaces the shared log's sinks with a fresh memory sink and returns it.
    static std::shared_ptr<MemoryLogSink> install();

    void write(const LogEntry &entry) override;
    // The messages written under a category, in order.
    QStringList messages(const QString &category) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<LogEntry> m_entries;
};
