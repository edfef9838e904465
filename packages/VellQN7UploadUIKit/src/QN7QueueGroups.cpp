/*
 * Splits queue rows into sending and waiting, counts them, and builds the texts that describe
 * them. group() makes one pass and keeps the incoming order within the sending photos, the other
 * sending rows and the waiting rows. The text functions take plain counts or items and a locale,
 * so they can be used without a grouping.
 */
#include "QN7QueueGroups.h"

namespace {
const QString kDot = QStringLiteral(" \u00b7 ");
}

QN7QueueGroups QN7QueueGroups::group(const QList<QN7QueueRow> &rows, const QHash<QString, QN7HalfPairFlag> &flags)
{
    QN7QueueGroups g;
    g.all = rows;
    // Uploading rows that are not photos are held back so that photos come first: movie A, photo
    // B, photo C become B, C, A.
    QList<QN7QueueRow> others;
    for (const QN7QueueRow &r : rows) {
        if (r.item.state.kind() == QN7ItemState::Kind::uploading) {
            if (r.item.kind == QN7ItemKind::photo) {
                g.sending.append(r);
                ++g.sendingPhotos;
            } else {
                others.append(r);
                // An uploading row of any other kind is listed but adds to neither count.
                if (r.item.kind == QN7ItemKind::movie)
                    ++g.sendingMovies;
            }
        } else {
            // Every state except uploading counts as waiting here.
            g.waiting.append(r);
            // Only the presence of a flag matters, and an uploading item is not looked up.
            if (flags.contains(r.item.id))
                ++g.incomplete;
        }
    }
    g.sending.append(others);
    return g;
}

QString QN7QueueGroups::counted(int count, const QString &noun, const QLocale &locale)
{
    // Only 1 is singular, so 0 gives "0 photos". The plural just adds an s, so the noun must form
    // it that way.
    return locale.toString(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString QN7QueueGroups::sendingTitle(int photos, int movies, const QLocale &locale)
{
    QStringList parts{QStringLiteral("Sending")};
    // Zero counts are left out: 2 photos and 0 movies give "Sending · 2 photos".
    if (photos > 0)
        parts << counted(photos, QStringLiteral("photo"), locale);
    if (movies > 0)
        parts << counted(movies, QStringLiteral("movie"), locale);
    return parts.join(kDot);
}

QString QN7QueueGroups::waitingTitle(int count, const QLocale &locale)
{
    return QStringLiteral("Waiting") + kDot + locale.toString(count);
}

QString QN7QueueGroups::incompleteText(int count, const QLocale &locale)
{
    // Zero gives an empty text, which QN7ListGroupHeader takes as no warning.
    return count >= 1 ? locale.toString(count) + QStringLiteral(" incomplete") : QString();
}

QString QN7QueueGroups::kindSummary(int photos, int movies, int files, const QLocale &locale)
{
    return counted(photos, QStringLiteral("photo"), locale) + kDot + counted(movies, QStringLiteral("movie"), locale) +
           kDot + counted(files, QStringLiteral("file"), locale);
}

QString QN7QueueGroups::kindSummary(const QList<QN7UploadItem> &items, const QLocale &locale)
{
    int photos = 0, movies = 0;
    for (const QN7UploadItem &it : items) {
        photos += it.kind == QN7ItemKind::photo ? 1 : 0;
        movies += it.kind == QN7ItemKind::movie ? 1 : 0;
    }
    // The file count is all items, so the numbers overlap: a photo, a movie and its thumbnail give
    // 1 photo, 1 movie, 3 files.
    return kindSummary(photos, movies, int(items.size()), locale);
}
