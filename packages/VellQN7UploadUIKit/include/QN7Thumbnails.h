#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct QN7ThumbnailRequest;

// A pending thumbnail load; cancelling it drops the load at once when no one else waits for the
// same picture (before its decode starts, or its result is then neither cached nor handed back).
// A ticket also reads as cancelled when its load was dropped because too many waited: ask again.
class QN7ThumbnailTicket {
public:
    void cancel();
    bool isCancelled() const;
    bool isValid() const { return bool(m_request); }

private:
    friend class QN7Thumbnails;
    std::shared_ptr<QN7ThumbnailRequest> m_request;
};

// The small square pictures of the lists, made at exactly side × scale pixels (the square
// filled, aspect kept, the overflow cut, upright after the file's EXIF orientation) and kept in
// one process-wide memory cache of at most 600 entries and 8 MiB, keyed by path, file size and
// pixel size. Loads run on their own low-priority pool, newest request first (the rows now on
// screen), one load for all who ask for the same picture; only a bounded number wait. Movies yield none (their rows ask
// for the movie's ".jpg"), and so does every file that cannot be read or decoded.
class QN7Thumbnails {
public:
    using Done = std::function<void(const QImage &image)>;

    // done runs on context's thread with the picture (null for none), unless the ticket was
    // cancelled first or context is gone.
    static QN7ThumbnailTicket image(const QString &path, qreal side, qreal scale, QObject *context, Done done);

    // The load itself, on the calling thread: cache first, then the decode, stored unless
    // cancelled. For workers and benchmarks.
    static QImage load(const QString &path, qreal side, qreal scale, const std::atomic<bool> *cancelled = nullptr);

    // side × scale, truncated towards zero.
    static int pixelSize(qreal side, qreal scale);
    // "<path>#<file size>#<pixel size>".
    static QString cacheKey(const QString &path, qint64 fileSize, qreal side, qreal scale);

    // Loads waiting for a decoding thread.
    static int pendingLoads();

private:
    friend struct QN7ThumbnailsTesting;

    // Runs in every load after the file size was read and before the decode; none when empty.
    static void setGate(std::function<void()> gate);
};
