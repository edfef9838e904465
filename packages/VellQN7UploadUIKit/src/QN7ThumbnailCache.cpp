/*
 * Keeps pictures in a list ordered by last use, with a hash from key to list position, both under
 * one mutex. find() moves a hit to the front; insert() puts the new picture there and drops
 * entries from the back until the limits hold again.
 */
#include "QN7ThumbnailCache.h"

QN7ThumbnailCache &QN7ThumbnailCache::shared()
{
    static QN7ThumbnailCache *cache = new QN7ThumbnailCache; // workers may still use it at exit
    return *cache;
}

std::optional<QImage> QN7ThumbnailCache::find(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return std::nullopt;
    // Splicing moves the node without invalidating its iterator, so m_index stays right.
    m_order.splice(m_order.begin(), m_order, it.value());
    return m_order.front().image;
}

void QN7ThumbnailCache::insert(const QString &key, const QImage &image)
{
    const qint64 cost = qint64(image.bytesPerLine()) * image.height();
    QMutexLocker lock(&m_mutex);
    // The old entry goes first, so its bytes are not counted twice. This happens even when the new
    // picture is too large to keep, and the key is then absent.
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        m_cost -= it.value()->cost;
        m_order.erase(it.value());
        m_index.remove(key);
    }
    if (cost > kCostLimit)
        return;
    m_order.push_front({key, image, cost});
    m_index.insert(key, m_order.begin());
    m_cost += cost;
    evictLocked();
}

void QN7ThumbnailCache::evictLocked()
{
    while (!m_order.empty() && (m_order.size() > size_t(kCountLimit) || m_cost > kCostLimit)) {
        m_cost -= m_order.back().cost;
        m_index.remove(m_order.back().key);
        m_order.pop_back();
    }
}

bool QN7ThumbnailCache::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_index.contains(key);
}

int QN7ThumbnailCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_order.size());
}

qint64 QN7ThumbnailCache::cost() const
{
    QMutexLocker lock(&m_mutex);
    return m_cost;
}

void QN7ThumbnailCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_order.clear();
    m_index.clear();
    m_cost = 0;
}
