#pragma once

#include "LogLevel.h"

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

// Writes text so it can never break a log line: line breaks, tabs and every other control
// character become visible escapes ("\n", "\r", "\t", "\u001b").
QString escapeLogText(const QString &text);
