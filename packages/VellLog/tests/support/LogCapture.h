#pragma once

#include "RecordingLogSink.h"

// Puts a recording sink in place of the shared log's sinks for as long as it lives, and leaves
// the log without sinks afterwards.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages(const QString &category) const { return m_sink->messages(category); }
    QList<LogEntry> entries() const { return m_sink->entries(); }
    RecordingLogSink &sink() const { return *m_sink; }

private:
    std::shared_ptr<RecordingLogSink> m_sink;
};
