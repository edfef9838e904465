#pragma once

#include <QByteArray>
#include <QString>

// A Linux path is a string of bytes, and nothing makes it UTF-8: a name from an old camera card
// in Latin-1, or one with stray bytes, is still a file that a person can hand over. Qt decodes
// such bytes into replacement characters, and the name so decoded opens nothing. A path that
// comes from outside is kept as its bytes, and turned into text only where text is needed.
namespace FilePathBytes {

// True when the bytes come back unchanged through Qt's file-name decoding, so a QString (a QUrl,
// a QFileInfo) reaches the same file.
bool survivesText(const QByteArray &path);

// Text that keeps every byte: valid UTF-8 decoded, each other byte as a lone surrogate
// (U+DC80–U+DCFF), which no decoded name holds. For carrying arguments through text-only code
// (the command-line parser); `bytesOfCarried` gives the bytes back.
QString carriedAsText(const QByteArray &path);
QByteArray bytesOfCarried(const QString &text);

// A name the naming rules can take for a name that is not UTF-8: valid UTF-8 kept, each other
// byte read as Latin-1 (so "caf\xe9.jpg" becomes "café.jpg").
QString readableName(const QByteArray &name);

// The bytes for a log line: valid UTF-8 as it stands, each other byte as "\xNN"; the log rule
// is still to be applied to the result.
QString logText(const QByteArray &path);

} // namespace FilePathBytes
