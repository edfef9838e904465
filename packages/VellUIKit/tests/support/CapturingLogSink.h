#pragma once

#include "Log.h"
#include "LogSink.h"

#include <QMutex>
#include <QStringList>

// Installs itself as the log facade's only sink for as long as it lives and keeps every line as
// "info <message>" or "error <message>".
class CapturingLogSink : public LogSink {
public:
    static std::shared_ptr<CapturingLogSink> install();
    ~CapturingLogSink() override = default;

    void write(const LogEntry &entry) override;
    QStringList lines() const;
    // Lines that begin with the prefix.
    QStringList starting(const QString &prefix) const;
    void clear();
    // For tests that interleave their own events with the log lines.
    void note(const QString &line);

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
