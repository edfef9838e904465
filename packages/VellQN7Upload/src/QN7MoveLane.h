#pragma once

#include "QN7DoneMove.h"
#include "QN7ItemKind.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

// Where the jobs' moves into the done folder wait for their worker. The worker takes every move
// that waits for the same records folder as one batch (QN7DoneMove::runBatch), so moves that end
// together share their syncs, the way a database commits a group of transactions with one
// flush: while it moves a batch, the next one gathers. Photos and movies have a lane each, as
// they have slots each, so a long copy of a movie across file systems never holds up photos; each
// lane's worker is a thread of the lanes' pool (WorkerPools::Pool::moveLanes), one a lane.
class QN7MoveLane {
public:
    // Receives the job's result on the move worker.
    using Done = std::function<void(const QN7DoneMove::Result &)>;

    // The lane of jobs whose first file is of this kind.
    static QN7MoveLane &forKind(QN7ItemKind primary);

    void submit(const QN7DoneMove::Job &job, const QString &journalFolder, Done done);

private:
    struct Waiting {
        QN7DoneMove::Job job;
        QString journalFolder;
        Done done;
    };

    void drain();

    QMutex m_mutex;
    QList<Waiting> m_waiting;
    bool m_moving = false;
};
