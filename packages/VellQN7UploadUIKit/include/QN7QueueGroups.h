#pragma once

#include "QN7HalfPairFlag.h"
#include "QN7QueueRow.h"

#include <QHash>
#include <QLocale>

// The forUpload list's rows split into what is sending (photos first) and what waits, with the
// counts of the group headers.
struct QN7QueueGroups {
    QList<QN7QueueRow> all;
    QList<QN7QueueRow> sending;
    QList<QN7QueueRow> waiting;
    int sendingPhotos = 0;
    int sendingMovies = 0;
    int incomplete = 0; // waiting rows the station flags as half pairs

    bool operator==(const QN7QueueGroups &) const = default;

    static QN7QueueGroups group(const QList<QN7QueueRow> &rows, const QHash<QString, QN7HalfPairFlag> &flags);
    // Headers are shown while something is sending or something is incomplete.
    bool hasHeaders() const { return !sending.isEmpty() || incomplete > 0; }

    // "Sending · 2 photos · 1 movie", "Sending" alone when both are 0.
    static QString sendingTitle(int photos, int movies, const QLocale &locale = QLocale());
    // "Waiting · 3".
    static QString waitingTitle(int count, const QLocale &locale = QLocale());
    // "1 incomplete"; empty for 0.
    static QString incompleteText(int count, const QLocale &locale = QLocale());
    // "1 photo · 2 movies · 4 files" over the items (thumbnails and done items count as files).
    static QString kindSummary(const QList<QN7UploadItem> &items, const QLocale &locale = QLocale());
    static QString kindSummary(int photos, int movies, int files, const QLocale &locale = QLocale());
    // "3 photos", "1 movie": a count and a noun that takes "s" unless the count is 1.
    static QString counted(int count, const QString &noun, const QLocale &locale = QLocale());
};
