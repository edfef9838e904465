#pragma once

#include <QString>

// Outside text (file names, server messages) made safe for one log line: line breaks and other
// control characters become "\uXXXX", so no outside text can forge or split a line.
inline QString qn7LogSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// True for a hidden name (one that begins with "."): the folder listing never lists it, so such a
// file would wait in the upload folder for ever.
inline bool qn7IsHiddenName(const QString &name)
{
    return name.startsWith(u'.');
}

// True when a name may be carried through the engine unchanged: no control character and no
// replacement character (what undecodable bytes turn into).
inline bool qn7IsCleanName(const QString &name)
{
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029 || u == 0xfffd)
            return false;
    }
    return true;
}
