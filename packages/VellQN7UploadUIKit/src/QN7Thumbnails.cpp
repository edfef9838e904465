/*
 * Turns picture files into square thumbnails. image() passes a request to the shared loads and
 * returns a ticket that can cancel it; load() does the work on a worker thread, trying the memory
 * cache before it decodes and storing what it decoded. A null image stands for a movie, a missing
 * or empty file, a failed decode or a cancelled load alike.
 */
#include "QN7Thumbnails.h"

#include "QN7Naming.h"
#include "QN7ThumbnailCache.h"
#include "QN7ThumbnailLoads.h"
#include "QN7UploadConfig.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <cmath>

namespace {
// Guards g_gate, which workers read while another thread may set it.
QMutex g_gateMutex;
std::function<void()> g_gate;

bool isMovie(const QString &path)
{
    static const QStringList movies = QN7UploadConfig{}.movieExtensions;
    return QN7Naming::kind(path, movies) == QN7ItemKind::movie;
}

// Decodes at the size that fills a px × px square and cuts the overflow, both before the
// orientation is applied (a centred square stays centred when turned).
QImage decode(const QString &path, int px)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // Without a size known before decoding, no scale can be worked out, so such a file gives no
    // picture.
    if (!source.isValid() || source.isEmpty() || px <= 0)
        return {};
    // A 400 × 200 source with px = 100 gives k = 0.5, a scaled size of 200 × 100 and a clip
    // starting at x = 50. Rounding up, with px as the least, keeps both sides large enough for the
    // clip.
    const double k = double(px) / std::min(source.width(), source.height());
    const QSize scaled(std::max(px, int(std::ceil(source.width() * k))),
                       std::max(px, int(std::ceil(source.height() * k))));
    reader.setScaledSize(scaled);
    reader.setScaledClipRect(QRect((scaled.width() - px) / 2, (scaled.height() - px) / 2, px, px));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image;
}
} // namespace

void QN7ThumbnailTicket::cancel()
{
    if (m_request)
        QN7ThumbnailLoads::shared().cancel(m_request.get());
}

bool QN7ThumbnailTicket::isCancelled() const
{
    // A ticket without a request reads as not cancelled.
    return m_request && m_request->cancelled.load();
}

int QN7Thumbnails::pixelSize(qreal side, qreal scale)
{
    return int(std::trunc(side * scale));
}

QString QN7Thumbnails::cacheKey(const QString &path, qint64 fileSize, qreal side, qreal scale)
{
    // The file size is part of the key, so a file replaced by one of another size does not get the
    // old picture.
    return path + QLatin1Char('#') + QString::number(fileSize) + QLatin1Char('#') +
           QString::number(pixelSize(side, scale));
}

void QN7Thumbnails::setGate(std::function<void()> gate)
{
    QMutexLocker lock(&g_gateMutex);
    g_gate = std::move(gate);
}

QImage QN7Thumbnails::load(const QString &path, qreal side, qreal scale, const std::atomic<bool> *cancelled)
{
    if (path.isEmpty() || isMovie(path))
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1)
        return {};
    const QString key = cacheKey(path, info.size(), side, scale);
    if (std::optional<QImage> hit = QN7ThumbnailCache::shared().find(key))
        return *hit;
    std::function<void()> gate;
    {
        QMutexLocker lock(&g_gateMutex);
        // Copied under the lock and run outside it, since a gate that blocks would otherwise hold
        // up setGate() and the other workers.
        gate = g_gate;
    }
    if (gate)
        gate();
    // A row that scrolled away or shows another file by now: its load is dropped undecoded.
    if (cancelled && cancelled->load())
        return {};
    QImage image = decode(path, pixelSize(side, scale));
    // Checked again because the load may have been abandoned during the decode; its picture is
    // then not cached.
    if (image.isNull() || (cancelled && cancelled->load()))
        return {};
    image.setDevicePixelRatio(scale);
    QN7ThumbnailCache::shared().insert(key, image);
    return image;
}

QN7ThumbnailTicket QN7Thumbnails::image(const QString &path, qreal side, qreal scale, QObject *context, Done done)
{
    QN7ThumbnailTicket ticket;
    ticket.m_request = QN7ThumbnailLoads::shared().request(path, side, scale, context, std::move(done));
    return ticket;
}

int QN7Thumbnails::pendingLoads()
{
    // Counts waiting loads only; those already running have left the queue.
    return QN7ThumbnailLoads::shared().pending();
}
