#pragma once

#include "LogText.h"

#include <QString>

// Outside text (file names, server messages) made safe for one log line, by the log's one rule.
inline QString qn7LogSafe(const QString &text)
{
    return escapeLogText(text);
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
        if (isLogControlCharacter(c.unicode()) || c.unicode() == 0xfffd)
            return false;
    }
    return true;
}
