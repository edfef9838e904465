#pragma once

#include "LogLine.h"

#include <QList>

// What the viewer holds of one log file: the kept lines, whether older ones were left out, and
// the whole file's line count for display.
struct LogFileContents {
    QList<LogLine> lines;
    bool isTail = false;
    qint64 totalLines = 0;

    static const LogFileContents &empty();

    bool operator==(const LogFileContents &) const = default;
};
