#pragma once

#include "QN7UploadItem.h"

#include <QList>
#include <QString>

#include <optional>

// One row of the forUpload list: a queue item, and for a movie the thumbnail file paired with
// it. Its identity is the item's id.
struct QN7QueueRow {
    QN7UploadItem item;
    std::optional<QString> thumbnail;

    bool operator==(const QN7QueueRow &) const = default;
};

// The list's rows of the queue items: a movie carries the first thumbnail (in item order) named
// after it that does not wait for its movie; a thumbnail shows as a row of its own only while it
// waits for its movie. Paths compare without regard to case.
QList<QN7QueueRow> queueRows(const QList<QN7UploadItem> &items);
// The key a movie and its thumbnails meet under: the lower-cased path (less the thumbnail's
// last extension).
QString queuePairKey(const QN7UploadItem &item);
