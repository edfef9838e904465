#include "QN7QueueRow.h"

#include "QN7Naming.h"

#include <QHash>

QString queuePairKey(const QN7UploadItem &item)
{
    if (item.kind == QN7ItemKind::movieThumbnail)
        return QN7Naming::removingExtension(item.id).toLower();
    return item.id.toLower();
}

QList<QN7QueueRow> queueRows(const QList<QN7UploadItem> &items)
{
    QHash<QString, QString> thumbnails;
    for (const QN7UploadItem &it : items)
        if (it.kind == QN7ItemKind::movieThumbnail && it.state.kind() != QN7ItemState::Kind::waitingForMovie) {
            const QString key = queuePairKey(it);
            if (!thumbnails.contains(key)) // the first in item order wins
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
            if (it.state.kind() == QN7ItemState::Kind::waitingForMovie)
                rows.append({it, std::nullopt});
            break;
        }
    }
    return rows;
}
