#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The one rule for putting outside text (file names, server messages, event names) into a log
// line: line breaks, tabs, every other control character and the bidirectional embedding,
// override and isolate characters become visible escapes ("\n", "\r", "\t", "\u001b",
// "\u202e"), so no outside text can split a line, forge one, or reorder how one reads. Every
// package that writes log lines uses this, so the same byte reads the same everywhere in the log.

// True for the characters the rule escapes: C0 and C1 controls, DEL, and the Unicode line and
// paragraph separators (which some viewers break lines at).
constexpr bool isLogControlCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

// True for the embedding and override controls (U+202A–U+202E) and the isolates (U+2066–U+2069):
// a terminal or viewer that honours them shows the rest of the line reordered.
constexpr bool isBidiControlCharacter(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// True for every character the log rule escapes. A file name holding a bidirectional control is
// still a valid name (only its log text is escaped), which is why this is not the test above.
constexpr bool isLogEscapedCharacter(char16_t c)
{
    return isLogControlCharacter(c) || isBidiControlCharacter(c);
}

// Appends text to out with the rule applied; for building a line without a copy per part.
void appendEscapedLogText(QString &out, QStringView text);

// The text with the rule applied; clean text comes back unchanged (and unshared work is avoided).
QString escapeLogText(const QString &text);

// Names (of files, say) joined by ", " with the rule applied, for a list inside one line.
QString escapeLogNames(const QStringList &names);

// The text with every character the rule escapes replaced by a blank: for outside text shown
// inline in one line of the program's own words (a server's reason in a hold), where a line
// break must part words rather than vanish ("bad\nkey" reads "bad key").
QString controlCharactersAsSpaces(const QString &text);
