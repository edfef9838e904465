#include "QN7MoveLane.h"

#include "WorkerPools.h"

QN7MoveLane &QN7MoveLane::forKind(QN7ItemKind primary)
{
    // Never destroyed: a move still running at exit must not find its lane gone.
    static auto *photos = new QN7MoveLane;
    static auto *movies = new QN7MoveLane;
    return primary == QN7ItemKind::movie ? *movies : *photos;
}

void QN7MoveLane::submit(const QN7DoneMove::Job &job, const QString &journalFolder, Done done)
{
    QMutexLocker lock(&m_mutex);
    m_waiting.append(Waiting{job, journalFolder, std::move(done)});
    if (m_moving)
        return;
    m_moving = true;
    lock.unlock();
    // A thread of the lanes' own: a lane drains for as long as moves keep coming, and the move
    // pool's other work (records let go, to be used again as spares) must not wait behind it.
    WorkerPools::start(WorkerPools::Pool::moveLanes, [this] { drain(); });
}

void QN7MoveLane::drain()
{
    for (;;) {
        QList<Waiting> batch;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiting.isEmpty()) {
                m_moving = false;
                return;
            }
            // Everything that waits for the first one's records folder goes together.
            const QString folder = m_waiting.first().journalFolder;
            for (qsizetype i = 0; i < m_waiting.size();) {
                if (m_waiting.at(i).journalFolder == folder)
                    batch << m_waiting.takeAt(i);
                else
                    ++i;
            }
        }
        QList<QN7DoneMove::Job> jobs;
        jobs.reserve(batch.size());
        for (const Waiting &w : std::as_const(batch))
            jobs << w.job;
        const QList<QN7DoneMove::Result> results = QN7DoneMove::runBatch(jobs, batch.first().journalFolder);
        for (qsizetype i = 0; i < batch.size(); ++i)
            batch.at(i).done(results.at(i));
    }
}
