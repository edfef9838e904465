/*
 * Turns a queue item's state, flag, progress and size into the words, symbol and colours its row
 * shows. statusLine() handles failed items with a hold or a planned retry and leaves the rest to
 * statusText(); spokenStatus() reshapes the result for screen readers. The current time and the
 * locale come in as arguments, so callers decide the moment a countdown is measured from.
 */
#include "QN7UploadItemRow.h"

#include "ByteCount.h"
#include "QN7DoneTexts.h"
#include "QN7Naming.h"
#include "SystemColors.h"

#include <QFileInfo>

#include <cmath>

// Rounds to the nearest whole number: a fraction of 0.256 gives 26, and 0.996 already gives 100
// before the upload ends. An unknown or zero total gives 0.
qint64 QN7UploadItemRow::percent(const QN7Progress &progress)
{
    if (progress.totalBytes <= 0)
        return 0;
    return std::llround(100.0 * progress.fraction());
}

QString QN7UploadItemRow::statusText(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                                     const std::optional<QN7Progress> &progress, const QLocale &locale)
{
    static const QString warn = QStringLiteral("\u26a0\ufe0e incomplete \u2014 ");
    switch (item.state.kind()) {
    case QN7ItemState::Kind::queued:
        return QStringLiteral("waiting");
    case QN7ItemState::Kind::waitingForMovie:
        // Only this flag has its own words; another flag adds the warning to the usual text, and
        // no flag means an ordinary wait.
        if (flag == QN7HalfPairFlag::movieAlreadyDone)
            return warn + QStringLiteral("waiting for a movie that is already done");
        return flag ? warn + QStringLiteral("waiting for movie") : QStringLiteral("waiting for movie");
    case QN7ItemState::Kind::waitingForThumbnail:
        if (!flag)
            return QStringLiteral("waiting for thumbnail");
        return warn + (*flag == QN7HalfPairFlag::cantMakeThumbnail ? QStringLiteral("can't make a thumbnail")
                                                                   : QStringLiteral("waiting for thumbnail"));
    case QN7ItemState::Kind::uploading:
        if (!progress)
            return QStringLiteral("sending");
        return QString::number(percent(*progress)) + QStringLiteral("% \u00b7 ") +
               ByteCount::text(progress->bytesSent, locale) + QStringLiteral(" of ") +
               ByteCount::text(progress->totalBytes, locale);
    case QN7ItemState::Kind::done:
        return QStringLiteral("done");
    case QN7ItemState::Kind::failed:
        break;
    }
    return QStringLiteral("retrying: ") + item.state.message();
}

// Rounds up, so 2100 ms reads "3s" and the last millisecond still reads "1s". At zero or past the
// time it says "retrying now" rather than showing a negative count.
QString QN7UploadItemRow::retryCountdown(const QString &message, const QDateTime &nextAttempt, const QDateTime &now)
{
    const qint64 n = qint64(std::ceil(double(now.msecsTo(nextAttempt)) / 1000.0));
    if (n <= 0)
        return QStringLiteral("retrying: ") + message + QStringLiteral(" \u2014 retrying now");
    return QStringLiteral("retrying: ") + message + QStringLiteral(" \u2014 next try in ") + QString::number(n) +
           QStringLiteral("s");
}

QString QN7UploadItemRow::statusLine(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                                     const std::optional<QN7Progress> &progress, const QDateTime &now,
                                     const QLocale &locale, const std::optional<QString> &hold)
{
    // A stopped queue tries nothing: counting down to "retrying now" would promise a try.
    if (item.state.kind() == QN7ItemState::Kind::failed && hold)
        return QStringLiteral("retrying: ") + item.state.message() + QStringLiteral(" \u2014 ") + *hold;
    // A failed item without a planned time falls through to the plain "retrying: " text with its
    // message.
    if (item.state.kind() == QN7ItemState::Kind::failed && item.nextAttempt)
        return retryCountdown(item.state.message(), *item.nextAttempt, now);
    return statusText(item, flag, progress, locale);
}

QString QN7UploadItemRow::spokenStatus(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                                       const std::optional<QN7Progress> &progress, const QDateTime &now,
                                       const QLocale &locale, const std::optional<QString> &hold)
{
    // Answered before statusLine() so that the byte counts are not read aloud; the percent is
    // rounded as in the visible text.
    if (item.state.kind() == QN7ItemState::Kind::uploading)
        return progress ? QStringLiteral("Sending, %1 percent").arg(percent(*progress)) : QStringLiteral("Sending");
    QString text = statusLine(item, flag, progress, now, locale, hold);
    // The warning sign is for the eye; the words say it.
    static const QString sign = QStringLiteral("\u26a0\ufe0e ");
    // The sign must stay the exact start of the warning in statusText(). Only the sign goes:
    // "incomplete — waiting for movie" is still spoken.
    if (text.startsWith(sign))
        text.remove(0, sign.size());
    return text;
}

// A pair shows as one name: "clip.mov" with a thumbnail ending in "JPG" reads "clip.mov + .jpg".
QString QN7UploadItemRow::nameText(const QN7QueueRow &row)
{
    if (!row.thumbnail)
        return row.item.fileName;
    return row.item.fileName + QStringLiteral(" + .") + QN7Naming::extension(*row.thumbnail).toLower();
}

// Scales the request's fraction to the file's size, so the total agrees with the size beside the
// code. Half of a request for a 1000-byte file gives 500 of 1000. Without a positive size or
// request total, the request's own numbers stay.
QN7Progress QN7UploadItemRow::fileProgress(const QN7Progress &request, std::optional<qint64> fileSize)
{
    if (!fileSize || *fileSize <= 0 || request.totalBytes <= 0)
        return request;
    return {std::llround(request.fraction() * double(*fileSize)), *fileSize};
}

QString QN7UploadItemRow::codeLine(const QString &code, std::optional<qint64> size, const QLocale &locale)
{
    QString out = QStringLiteral("code ") + code;
    // An unknown size is left out, while a known size of 0 is still shown.
    if (size)
        out += QStringLiteral(" \u00b7 ") + ByteCount::text(*size, locale);
    return out;
}

QString QN7UploadItemRow::thumbnailPath(const QN7QueueRow &row)
{
    if (row.thumbnail)
        return *row.thumbnail;
    // A movie without a paired thumbnail looks beside itself for its full name plus ".jpg", as in
    // "clip.mov.jpg"; a photo serves as its own picture.
    if (row.item.kind == QN7ItemKind::movie)
        return row.item.id + QStringLiteral(".jpg");
    return row.item.id;
}

QString QN7UploadItemRow::kindSymbol(QN7ItemKind kind)
{
    // A waiting file shows the same symbol its done row will.
    return QN7DoneTexts::kindSymbol(kind);
}

QColor QN7UploadItemRow::statusColor(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                                     const QPalette &palette)
{
    // Orange goes with the flags that add the warning in statusText(), and with failed items, so
    // colour and words agree.
    switch (item.state.kind()) {
    case QN7ItemState::Kind::queued:
        return SystemColors::secondary(palette);
    case QN7ItemState::Kind::waitingForMovie:
    case QN7ItemState::Kind::waitingForThumbnail:
        return flag ? SystemColors::orange(palette) : SystemColors::secondary(palette);
    case QN7ItemState::Kind::uploading:
        // Text, not a link: the accent colour with the progress line under it read as one.
        // The progress line keeps the accent.
        return SystemColors::primary(palette);
    case QN7ItemState::Kind::done:
        return SystemColors::green(palette);
    case QN7ItemState::Kind::failed:
        break;
    }
    return SystemColors::orange(palette);
}
