/*
 * Takes a log line's level from its bracketed tag, looking first at one fixed byte offset and then
 * anywhere in the line.
 */
#include "LogLine.h"

namespace {

constexpr qsizetype tagOffset = 23;
constexpr qsizetype tagSize = 5;

} // namespace

LogLine::LogLine(const QString &text) : text(text), level(levelOf(text.toUtf8())) {}

LogLine::Level LogLine::levelOf(QByteArrayView utf8)
{
    // Needs at least 28 bytes, so that bytes 23 to 27 exist; shorter lines go straight to the
    // search.
    if (utf8.size() > tagOffset + tagSize - 1) {
        const QByteArrayView tag = utf8.sliced(tagOffset, tagSize);
        if (tag == " [E] ")
            return Level::Error;
        if (tag == " [I] ")
            return Level::Info;
        if (tag == " [D] ")
            return Level::Debug;
    }
    if (utf8.contains(" [E] "))
        return Level::Error;
    if (utf8.contains(" [D] "))
        return Level::Debug;
    if (utf8.contains(" [I] "))
        return Level::Info;
    return Level::Plain;
}
