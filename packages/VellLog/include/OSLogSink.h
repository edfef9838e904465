#pragma once

#include "LogSink.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

// Forwards entries to the systemd journal under one subsystem, with the category as a field.
// Nothing happens where no journal runs.
class OSLogSink : public LogSink {
public:
    // One record as the journal receives it; a test can take records in place of the journal.
    struct Record {
        QString subsystem;
        QString category;
        int priority = 6;
        QString message;
        bool operator==(const Record &) const = default;
    };
    using Emitter = std::function<void(const Record &)>;

    explicit OSLogSink(const QString &subsystem, Emitter emitter = {});

    void write(const LogEntry &entry) override;

    QString subsystem() const { return m_subsystem; }
    // Categories met so far, each with its own logger.
    qsizetype loggerCount() const;

private:
    struct Logger {
        QString subsystem;
        QString category;
        QByteArray categoryField;
    };
    Logger logger(const QString &category);

    const QString m_subsystem;
    Emitter m_emitter;
    mutable std::mutex m_lock;
    QHash<QString, Logger> m_loggers;
};
