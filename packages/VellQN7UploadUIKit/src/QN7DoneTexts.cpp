/*
 * Builds the wording for a list of finished uploads: counts, row names, dates, button labels and
 * the questions asked before files are trashed or sent again. Each function works only from its
 * arguments and the default QLocale, touches no widget and keeps no state, so callers ask again
 * whenever a number changes. Numbers in the visible texts pass through count(), and the parts of a
 * summary line are joined with the same dot separator.
 */
#include "QN7DoneTexts.h"

#include "QN7Naming.h"

#include "ByteCount.h"

#include <QLocale>

namespace QN7DoneTexts {

namespace {

const QString dot = QStringLiteral(" · ");

// Takes qint64 so that int counts, list sizes and std::count_if results all fit. The default
// locale may add group separators: 1234 reads "1,234" in US English.
QString count(qint64 n)
{
    return QLocale().toString(n);
}

// "1 photo", "2 photos".
QString countedNoun(int n, const QString &noun)
{
    // The plural is a bare "s", so only nouns that form it that way fit here. Zero takes the
    // plural too: "0 photos".
    return count(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

// The locale's long date with the weekday left out and the month abbreviated ("Dec 15, 2026").
QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The longest pattern goes first: removing plain "dddd" before "dddd, " would strand the
    // comma. In US English "dddd, MMMM d, yyyy" ends up as "MMM d, yyyy".
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd ")).remove(QStringLiteral("dddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // A locale that puts the weekday last leaves a space at the end once it is removed.
    return format.trimmed();
}

} // namespace

QString caption(bool loaded, int shown, int total, int today)
{
    // Until the folder has been read the counts are ignored, so no misleading zeros appear.
    if (!loaded)
        return QStringLiteral("Reading doneUpload…");
    // With 200 shown of 1500 and 3 today, US English gives "3 today · showing 200 of 1,500"; with
    // all shown, "3 today · 1,500 in folder".
    const QString part = shown < total ? QStringLiteral("showing %1 of %2").arg(count(shown), count(total))
                                       : count(total) + QStringLiteral(" in folder");
    return count(today) + QStringLiteral(" today") + dot + part;
}

QString breakdown(const DoneUploadsBreakdown &c)
{
    // Photos, movies, files and customers stay in the line even at zero, while unpaired and other
    // appear only when there are some: "2 photos · 1 movie · 4 files · 1 customer".
    QStringList parts{countedNoun(c.photos, QStringLiteral("photo")),
                      countedNoun(c.moviePairs, QStringLiteral("movie"))};
    if (c.unpaired >= 1)
        parts << count(c.unpaired) + QStringLiteral(" unpaired");
    if (c.other > 0)
        parts << count(c.other) + QStringLiteral(" other");
    parts << countedNoun(c.files, QStringLiteral("file")) << countedNoun(c.customers, QStringLiteral("customer"));
    return parts.join(dot);
}

QString rowName(const DoneUploadEntry &entry)
{
    if (!entry.hasPartner)
        return entry.fileName;
    // The thumbnail's own extension, as the waiting list shows it (clip.MP4 + .jpeg).
    const QString extension = QN7Naming::extension(entry.partnerName).toLower();
    return entry.fileName + QStringLiteral(" + .") + (extension.isEmpty() ? QStringLiteral("jpg") : extension);
}

QString codeLine(const DoneUploadEntry &entry, const QString &accountLabel)
{
    QString line = QStringLiteral("code ") + entry.code;
    if (!accountLabel.isEmpty())
        line += dot + accountLabel;
    return line;
}

QString dateText(const QDateTime &date, const QDateTime &now)
{
    const QLocale locale;
    // Both moments are turned into local time before their dates are compared, so "today" is the
    // user's calendar day. At 00:10, something from 23:50 already shows its date.
    const QDateTime local = date.toLocalTime();
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == now.toLocalTime().date())
        return time;
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + u' ' + time;
}

QString kindSymbol(QN7ItemKind kind)
{
    switch (kind) {
    case QN7ItemKind::photo:
        return QStringLiteral("photo");
    case QN7ItemKind::movie:
        return QStringLiteral("film");
    // Shares the fallback symbol after the switch. Having no default label lets the compiler warn
    // when a new kind is not handled.
    case QN7ItemKind::movieThumbnail:
        break;
    }
    return QStringLiteral("photo.on.rectangle");
}

bool isAgainEligible(const DoneUploadEntry &entry)
{
    // A movie needs its partner, and a thumbnail never qualifies by itself. againTooltip() words
    // this same rule.
    return entry.kind == QN7ItemKind::photo || (entry.kind == QN7ItemKind::movie && entry.hasPartner);
}

QString selectAllButton(bool allSelected)
{
    return allSelected ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

QString againButton(int n)
{
    return QStringLiteral("Upload Again (%1)").arg(count(n));
}

QString againTooltip(int eligible, int selected)
{
    // Fewer eligible than selected means some rows will be skipped, and the tooltip then says why.
    return eligible < selected
               ? QStringLiteral("Half of a movie pair can't upload on its own — those rows are left out.")
               : QStringLiteral("Put the selected files back in forUpload");
}

QString trashButton(int n)
{
    return QStringLiteral("Move to Trash (%1)…").arg(count(n));
}

QString moving(int completed, int total)
{
    return QStringLiteral("Moving %1 of %2 to the Trash…").arg(count(completed), count(total));
}

QString trashTitle(const QList<DoneUploadEntry> &entries)
{
    // A single entry is called by its file name; any other number, zero included, becomes "n
    // items", so first() is never called on an empty list.
    const QString what =
        entries.size() == 1 ? entries.first().fileName : count(entries.size()) + QStringLiteral(" items");
    return QStringLiteral("Move ") + what + QStringLiteral(" to the Trash?");
}

QString trashMessage(const QList<DoneUploadEntry> &entries)
{
    QStringList sentences;
    // One movie with a partner is enough to add the thumbnail sentence; photos and unpaired movies
    // alone leave it out.
    if (std::any_of(entries.begin(), entries.end(),
                    [](const DoneUploadEntry &e) { return e.kind == QN7ItemKind::movie && e.hasPartner; }))
        sentences << QStringLiteral("Each movie goes with its thumbnail (.mp4.jpg).");
    sentences << QStringLiteral("They leave doneUpload and won't be uploaded again.")
              << QStringLiteral("You can put them back from the Trash.");
    return sentences.join(u' ');
}

QString againTitle(int n)
{
    return QStringLiteral("Upload ") + count(n) + QStringLiteral(" items again?");
}

QString againMessage(const QList<DoneUploadEntry> &entries)
{
    QString text = QStringLiteral("They go back into forUpload and are all sent to the server again.");
    // Counts by kind alone, without looking at hasPartner, so "each with its thumbnail" relies on
    // the caller passing only entries that isAgainEligible() accepts.
    const auto movies = std::count_if(entries.begin(), entries.end(),
                                      [](const DoneUploadEntry &e) { return e.kind == QN7ItemKind::movie; });
    if (movies > 0)
        text += u' ' + count(movies) + (movies == 1 ? QStringLiteral(" is a movie") : QStringLiteral(" are movies")) +
                QStringLiteral(" (each with its thumbnail).");
    // 64 bits, because a few movies together can exceed what an int holds.
    qint64 bytes = 0;
    for (const DoneUploadEntry &e : entries)
        bytes += e.size;
    return text + u' ' + ByteCount::text(bytes) + QStringLiteral(" in all.");
}

} // namespace QN7DoneTexts
