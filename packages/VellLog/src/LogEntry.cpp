#include "LogEntry.h"

#include <QTimeZone>
#include <ctime>

namespace {

bool needsEscape(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

void appendPadded(QString &out, int value, int width)
{
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(buf, width));
}

// Local time as "yyyy-MM-dd HH:mm:ss.SSS", fixed digits whatever the user's locale. Uses the
// C library's local-time conversion, which is much cheaper than QDateTime's string formatting
// and honours TZ the same way.
void appendTimestamp(QString &out, const QDateTime &timestamp)
{
    const qint64 ms = timestamp.toMSecsSinceEpoch();
    qint64 secs = ms / 1000;
    int millis = int(ms % 1000);
    if (millis < 0) {
        millis += 1000;
        secs -= 1;
    }
    const time_t t = time_t(secs);
    struct tm parts {};
    localtime_r(&t, &parts);
    appendPadded(out, parts.tm_year + 1900, 4);
    out.append(u'-');
    appendPadded(out, parts.tm_mon + 1, 2);
    out.append(u'-');
    appendPadded(out, parts.tm_mday, 2);
    out.append(u' ');
    appendPadded(out, parts.tm_hour, 2);
    out.append(u':');
    appendPadded(out, parts.tm_min, 2);
    out.append(u':');
    appendPadded(out, parts.tm_sec, 2);
    out.append(u'.');
    appendPadded(out, millis, 3);
}

void appendEscaped(QString &out, const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!needsEscape(c)) {
            out.append(ch);
            continue;
        }
        switch (c) {
        case u'\n': out.append(QLatin1StringView("\\n")); break;
        case u'\r': out.append(QLatin1StringView("\\r")); break;
        case u'\t': out.append(QLatin1StringView("\\t")); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            char buf[6] = {'\\', 'u', hex[(c >> 12) & 0xf], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf],
                           hex[c & 0xf]};
            out.append(QLatin1StringView(buf, 6));
        }
        }
    }
}

} // namespace

QString escapeLogText(const QString &text)
{
    bool clean = true;
    for (const QChar ch : text) {
        if (needsEscape(ch.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text);
    return out;
}

QString LogEntry::formattedLine() const
{
    QString out;
    out.reserve(32 + category.size() + message.size());
    appendTimestamp(out, timestamp);
    out.append(QLatin1StringView(" ["));
    out.append(LogLevels::tag(level));
    out.append(QLatin1StringView("] ["));
    appendEscaped(out, category);
    out.append(QLatin1StringView("] "));
    appendEscaped(out, message);
    return out;
}
