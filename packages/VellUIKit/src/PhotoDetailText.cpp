/*
 * Turns the photo information into the ordered list of text lines that a view can show. lines()
 * decides which facts are present and worth a row, and the other functions format one value each
 * for the given locale. An absent or meaningless value gives no row rather than an empty one.
 */
#include "PhotoDetailText.h"

#include "ByteCount.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace PhotoDetailText {

// Gives minutes and two-digit seconds, with no hours part: 75.5 rounds to 76 and gives "1:16",
// 3725 gives "62:05". NaN, infinity, zero and negative values give an empty string, which lines()
// takes as no row.
QString durationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return {};
    const double whole = std::round(seconds); // halves away from zero
    // Past this the count of minutes no longer fits an int; no movie is that long.
    if (whole > double(std::numeric_limits<int>::max()))
        return {};
    const qint64 total = qint64(whole);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

QString fileSizeText(qint64 bytes, const QLocale &locale)
{
    return ByteCount::text(bytes, locale) + QStringLiteral(" (") + locale.toString(bytes) + QStringLiteral(" bytes)");
}

static QString mediumDateFormat(const QLocale &locale)
{
    // The locale's long date without the weekday and with the month's short name: "Mar 14, 2024",
    // "14. März 2024" becomes "14. Mär 2024".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The first alternative removes a weekday with the punctuation after it, the second one that
    // ends the format along with the comma before it. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy",
    // with no stray separator left.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*,?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format.trimmed();
}

QString dateText(const QDateTime &when, const QLocale &locale)
{
    // A medium date and a time with seconds, in the user's time zone.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Only a format without seconds is extended: "h:mm AP" becomes "h:mm:ss AP".
    if (!timeFormat.contains(QLatin1String("ss")))
        timeFormat.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    // Converted once, before the split, because the change of zone can move the date as well as
    // the time.
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), timeFormat);
}

QList<PhotoDetailLine> lines(const UnifiedPhotoInfo &info, const QLocale &locale)
{
    using K = PhotoDetailLine::Kind;
    QList<PhotoDetailLine> out;
    out.append({K::Row, QStringLiteral("Name"), info.title});
    // A subtitle equal to the title would only repeat the Name row.
    if (info.subtitle && !info.subtitle->isEmpty() && *info.subtitle != info.title)
        out.append({K::Row, QStringLiteral("Original"), *info.subtitle});
    if (info.dimensions && info.dimensions->width() >= 1 && info.dimensions->height() >= 1)
        out.append({K::Row, QStringLiteral("Dimensions"),
                    QStringLiteral("%1 \u00D7 %2 px").arg(info.dimensions->width()).arg(info.dimensions->height())});
    if (info.fileSize && *info.fileSize >= 1)
        out.append({K::Row, QStringLiteral("File size"), fileSizeText(*info.fileSize, locale)});
    if (info.fileType && !info.fileType->isEmpty())
        out.append({K::Row, QStringLiteral("Type"), *info.fileType});
    if (info.capturedDate)
        out.append({K::Row, QStringLiteral("Date captured"), dateText(*info.capturedDate, locale)});
    if (info.modifiedDate)
        out.append({K::Row, QStringLiteral("Date modified"), dateText(*info.modifiedDate, locale)});
    if (info.duration) {
        const QString text = durationText(*info.duration);
        if (!text.isEmpty())
            out.append({K::Row, QStringLiteral("Duration"), text});
    }
    for (const UnifiedPhotoInfo::Row &row : info.extraRows)
        out.append({K::Row, row.label, row.value});
    // The header is added only when rows follow it, so an empty section leaves no trace in the
    // list.
    const auto section = [&out](const QString &header, const QList<UnifiedPhotoInfo::Row> &rows) {
        if (rows.isEmpty())
            return;
        out.append({K::Header, header, {}});
        for (const UnifiedPhotoInfo::Row &row : rows)
            out.append({K::IndentedRow, row.label, row.value});
    };
    section(QStringLiteral("compositeMetaData"), info.compositeRows);
    section(QStringLiteral("colorSettings"), info.colorRows);
    return out;
}

} // namespace PhotoDetailText
