#include "LogEntry.h"

#include "LogText.h"

#include <QTimeZone>
#include <ctime>

namespace {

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

} // namespace

QString LogEntry::formattedLine() const
{
    QString out;
    out.reserve(32 + category.size() + message.size());
    appendTimestamp(out, timestamp);
    out.append(QLatin1StringView(" ["));
    out.append(LogLevels::tag(level));
    out.append(QLatin1StringView("] ["));
    appendEscapedLogText(out, category);
    out.append(QLatin1StringView("] "));
    appendEscapedLogText(out, message);
    return out;
}
