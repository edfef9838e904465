#pragma once

#include "LogEntry.h"
#include "LogSink.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

// A sink for tests: keeps every entry it is given, from any thread. install() makes a fresh one
// the shared log's only sink.
class RecordingLogSink : public LogSink {
public:
    static std::shared_ptr<RecordingLogSink> install();

    void write(const LogEntry &entry) override;

    QList<LogEntry> entries() const;
    // The messages written under a category, in order.
    QStringList messages(const QString &category) const;
    // Every entry as "info <message>" or "error <message>", with the test's own notes between.
    QStringList lines() const;
    // The lines that begin with the prefix.
    QStringList starting(const QString &prefix) const;
    // For tests that interleave their own events with the log lines.
    void note(const QString &line);
    void clear();

private:
    mutable QMutex m_mutex;
    QList<LogEntry> m_entries;
    QStringList m_lines;
};
