#pragma once

#include "LogFileContents.h"

#include <QString>

// Turns one log file into classified lines for the viewer. Pure functions of their arguments
// and the file's bytes; safe on any thread.
//
// The file is never memory-mapped (a log truncated under a mapping would kill the process): it
// is read with pread in one streaming pass that counts the non-blank lines and keeps only the
// window at the end. Only regular files are read; anything else reads as empty at once.
class LogFileReader {
public:
    static constexpr qsizetype tailLines = 5000;
    static constexpr qsizetype tailBytes = 1'000'000;

    // whole: every line; otherwise at most maxLines lines from the last maxBytes bytes.
    static LogFileContents read(const QString &path, bool whole, qsizetype maxLines = tailLines,
                                qsizetype maxBytes = tailBytes);

    // The lines whose level is shown (info and plain go together) and whose text contains the
    // search text, trimmed of blanks and tabs, without regard to case.
    static QList<LogLine> filter(const QList<LogLine> &lines, bool showError, bool showInfo, bool showDebug,
                                 const QString &search);

    // The search text as filter() uses it: blanks and tabs trimmed, line breaks kept.
    static QString trimmedSearch(const QString &search);

    // Non-blank lines of a byte run (blank: tab, LF, VT, FF, CR and space only).
    static qint64 countNonBlankLines(QByteArrayView bytes);
};
