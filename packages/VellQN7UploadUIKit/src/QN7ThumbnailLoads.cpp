/*
 * Shares thumbnail loads between askers and runs them on pool threads. request() joins a load for
 * the same picture or queues a new one; drain() takes loads from the front, runs each without the
 * lock and posts the image to the thread of each asker's context. cancel() removes one asker and
 * drops the load when none is left. m_mutex guards the queue, the map and the links between
 * requests and loads, while the cancelled and abandoned flags are atomic because they are also
 * read without it.
 */
#include "QN7ThumbnailLoads.h"

#include "WorkerPools.h"

#include <algorithm>

QN7ThumbnailLoads &QN7ThumbnailLoads::shared()
{
    static QN7ThumbnailLoads *loads = new QN7ThumbnailLoads; // workers may still use it at exit
    return *loads;
}

std::shared_ptr<QN7ThumbnailRequest> QN7ThumbnailLoads::request(const QString &path, qreal side, qreal scale,
                                                                QObject *context, QN7Thumbnails::Done done)
{
    auto request = std::make_shared<QN7ThumbnailRequest>();
    request->context = context;
    request->done = std::move(done);
    // The same file at the same pixel size and scale is the same picture.
    const QString key = path + QLatin1Char('#') + QString::number(QN7Thumbnails::pixelSize(side, scale)) +
                        QLatin1Char('#') + QString::number(scale);

    QMutexLocker lock(&m_mutex);
    LoadPtr load = m_loads.value(key);
    if (!load) {
        load = std::make_shared<QN7ThumbnailLoad>();
        load->key = key;
        load->path = path;
        load->side = side;
        load->scale = scale;
        m_queue.push_front(load);
        // List iterators survive splicing and the removal of other nodes, so this one stays usable
        // until the load itself leaves the queue.
        load->queued = m_queue.begin();
        m_loads.insert(key, load);
    } else if (!load->running) {
        // Asked again: it is on screen now.
        m_queue.splice(m_queue.begin(), m_queue, load->queued);
    }
    load->waiters.push_back(request);
    // A plain pointer, so each path that lets go of a load with askers clears it first, under the
    // lock.
    request->load = load.get();

    // The load just asked for is at the front and is not the one dropped. Done is not called for
    // dropped askers; they learn of it from their ticket.
    while (m_queue.size() > size_t(kPendingLimit)) {
        const LoadPtr oldest = m_queue.back();
        m_queue.pop_back();
        m_loads.remove(oldest->key);
        for (const std::shared_ptr<QN7ThumbnailRequest> &w : oldest->waiters) {
            w->cancelled.store(true);
            w->load = nullptr;
        }
    }

    // Counted here and not when drain() begins, so a burst of requests does not start more loops
    // than the pool has threads.
    if (m_threads < WorkerPools::pool(WorkerPools::Pool::listThumbnail)->maxThreadCount()) {
        ++m_threads;
        WorkerPools::start(WorkerPools::Pool::listThumbnail, [this] { drain(); });
    }
    return request;
}

void QN7ThumbnailLoads::cancel(QN7ThumbnailRequest *request)
{
    QMutexLocker lock(&m_mutex);
    request->cancelled.store(true);
    QN7ThumbnailLoad *load = request->load;
    if (!load)
        return;
    request->load = nullptr;
    auto &waiters = load->waiters;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(), [&](const auto &w) { return w.get() == request; }),
                  waiters.end());
    // detachLocked() may destroy the load, so neither it nor waiters may be touched afterwards.
    if (waiters.empty())
        detachLocked(*load);
}

// Forgets a load nobody waits for: a waiting one leaves the queue at once; a running one finishes
// its file read but is neither decoded further nor cached, and a new asker starts a new load.
void QN7ThumbnailLoads::detachLocked(QN7ThumbnailLoad &load)
{
    if (const auto it = m_loads.constFind(load.key); it != m_loads.cend() && it.value().get() == &load)
        m_loads.erase(it);
    if (load.running)
        load.abandoned.store(true);
    else
        m_queue.erase(load.queued); // the last owner: load is gone after this
}

int QN7ThumbnailLoads::pending() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

void QN7ThumbnailLoads::drain()
{
    for (;;) {
        LoadPtr load;
        {
            QMutexLocker lock(&m_mutex);
            // The empty check and the count change under one lock. A request coming later sees the
            // lower count and starts a new loop, so its load is not left without a thread.
            if (m_queue.empty()) {
                --m_threads;
                return;
            }
            load = m_queue.front();
            m_queue.pop_front();
            // From here the queued iterator is no longer valid; request() and detachLocked() test
            // running before they use it.
            load->running = true;
        }
        const QImage image = QN7Thumbnails::load(load->path, load->side, load->scale, &load->abandoned);
        std::vector<std::shared_ptr<QN7ThumbnailRequest>> waiters;
        {
            QMutexLocker lock(&m_mutex);
            // If this load was abandoned, a new asker may have put another load under the same
            // key, and that one must stay.
            if (const auto it = m_loads.constFind(load->key); it != m_loads.cend() && it.value() == load)
                m_loads.erase(it);
            waiters.swap(load->waiters);
            for (const std::shared_ptr<QN7ThumbnailRequest> &w : waiters)
                w->load = nullptr;
        }
        for (const std::shared_ptr<QN7ThumbnailRequest> &w : waiters)
            deliver(w, image);
    }
}

void QN7ThumbnailLoads::deliver(const std::shared_ptr<QN7ThumbnailRequest> &request, const QImage &image)
{
    // Cancellation is checked here to save a needless post, and again in the context's thread,
    // since it can come while the call is queued.
    const QPointer<QObject> context = request->context;
    if (request->cancelled.load() || !context)
        return;
    QMetaObject::invokeMethod(
        context.data(),
        [request, image] {
            if (request->context && !request->cancelled.load())
                request->done(image);
        },
        Qt::QueuedConnection);
}
