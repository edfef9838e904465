#pragma once

#include "LogLevel.h"
#include "LogText.h"

#include <QDateTime>
#include <QString>

struct LogEntry {
    QDateTime timestamp;
    LogLevel level = LogLevel::Info;
    QString category;
    QString message;
    QString file;
    qint64 line = 0;

    // The one text form of an entry, without a line end. Control characters of the category
    // and the message are escaped, so one entry is always exactly one line.
    QString formattedLine() const;

    bool operator==(const LogEntry &) const = default;
};
