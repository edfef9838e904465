/*
 * Turns upload items into list rows, folding a movie's thumbnail into the movie's row. queueRows()
 * first maps each pair key to a thumbnail id, then walks the items in order and looks movies up by
 * the same key, so a thumbnail may come before or after its movie.
 */
#include "QN7QueueRow.h"

#include "QN7Naming.h"

#include <QHash>

QString queuePairKey(const QN7UploadItem &item)
{
    // An item without a pair key is keyed by its lower-cased id.
    return QN7Naming::pairKey(item.id, item.kind).value_or(item.id.toLower());
}

QList<QN7QueueRow> queueRows(const QList<QN7UploadItem> &items)
{
    QHash<QString, QString> thumbnails;
    for (const QN7UploadItem &it : items)
        if (it.kind == QN7ItemKind::movieThumbnail && it.state.kind() != QN7ItemState::Kind::waitingForMovie) {
            // The one the queue sends with the movie: the last by the pairing rule.
            const QString key = queuePairKey(it);
            const auto seen = thumbnails.constFind(key);
            // Only a strictly lesser id is passed over, so on a tie the later item wins.
            if (seen == thumbnails.cend() || !QN7Naming::pairOrderLess(it.id, *seen))
                thumbnails.insert(key, it.id);
        }
    QList<QN7QueueRow> rows;
    rows.reserve(items.size());
    for (const QN7UploadItem &it : items) {
        switch (it.kind) {
        case QN7ItemKind::movie: {
            const auto t = thumbnails.constFind(queuePairKey(it));
            rows.append({it, t == thumbnails.cend() ? std::nullopt : std::optional<QString>(t.value())});
            break;
        }
        case QN7ItemKind::photo:
            rows.append({it, std::nullopt});
            break;
        case QN7ItemKind::movieThumbnail:
            // A thumbnail still waiting was kept out of the map above and gets its own row;
            // otherwise its id travels with the movie.
            if (it.state.kind() == QN7ItemState::Kind::waitingForMovie)
                rows.append({it, std::nullopt});
            break;
        }
    }
    return rows;
}
