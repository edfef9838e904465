#pragma once

#include "QN7Thumbnails.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

#include <list>
#include <memory>
#include <vector>

// One asker of a thumbnail: its ticket holds it.
struct QN7ThumbnailRequest {
    std::atomic<bool> cancelled{false};
    QPointer<QObject> context;
    QN7Thumbnails::Done done;
    struct QN7ThumbnailLoad *load = nullptr; // while waiting; guarded by the loads' mutex
};

// One decode and everyone waiting for it.
struct QN7ThumbnailLoad {
    QString key;
    QString path;
    qreal side = 0;
    qreal scale = 1;
    std::vector<std::shared_ptr<QN7ThumbnailRequest>> waiters;
    std::atomic<bool> abandoned{false}; // every waiter cancelled while it ran
    bool running = false;
    std::list<std::shared_ptr<QN7ThumbnailLoad>>::iterator queued; // while not running
};

// The thumbnail loads waiting for a decoding thread, newest first, and the few that run. Only as
// many loads run as the pool has threads; the rest wait here, not in the pool, so a fast scroll
// that asks for thousands of rows and cancels them again frees each one at once instead of
// leaving a task per row in the pool's queue. Askers of one picture share one load. At most
// kPendingLimit loads wait: past that the oldest are dropped and their tickets read as
// cancelled, so an asker that never cancels still cannot make the queue grow.
class QN7ThumbnailLoads {
public:
    static constexpr int kPendingLimit = 256;

    static QN7ThumbnailLoads &shared();

    std::shared_ptr<QN7ThumbnailRequest> request(const QString &path, qreal side, qreal scale, QObject *context,
                                                 QN7Thumbnails::Done done);
    void cancel(QN7ThumbnailRequest *request);
    int pending() const;

private:
    using LoadPtr = std::shared_ptr<QN7ThumbnailLoad>;

    void detachLocked(QN7ThumbnailLoad &load);
    void drain();
    static void deliver(const std::shared_ptr<QN7ThumbnailRequest> &request, const QImage &image);

    mutable QMutex m_mutex;
    std::list<LoadPtr> m_queue;      // waiting loads, newest first
    QHash<QString, LoadPtr> m_loads; // waiting and running loads that still have askers
    int m_threads = 0;               // drain loops on the pool
};
