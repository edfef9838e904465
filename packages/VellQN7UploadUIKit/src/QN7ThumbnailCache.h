#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// A least-recently-used memory cache of pictures bounded by a count and by their bytes
// (bytes per line × height); safe from any thread.
class QN7ThumbnailCache {
public:
    static constexpr int kCountLimit = 600;
    static constexpr qint64 kCostLimit = 8 * 1024 * 1024;

    static QN7ThumbnailCache &shared();

    std::optional<QImage> find(const QString &key);
    void insert(const QString &key, const QImage &image);
    bool contains(const QString &key) const;
    int count() const;
    qint64 cost() const;
    void clear();

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost;
    };
    void evictLocked();

    mutable QMutex m_mutex;
    std::list<Entry> m_order; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_cost = 0;
};
