#pragma once

#include "LogEntry.h"
#include "LogSink.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

// Puts a recording sink in place of the log's sinks for as long as it lives, and gives back
// the lines of one category.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList messages(const QString &category) const;
    QList<LogEntry> entries() const;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};
