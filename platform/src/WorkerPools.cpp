/*
 * Hands out process-wide thread pools, one for each kind of work, so that a backlog of one kind
 * does not take the threads of another. The first call to pool() creates them all, whichever is
 * asked for, and C++ makes that initialisation safe across threads. Separately,
 * enterUtilityPriority() is called from inside a job and lowers the thread that runs it.
 */
#include "WorkerPools.h"

#include <QThread>

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

QThreadPool *WorkerPools::pool(Pool which)
{
    // Made on first use and kept for the life of the process: jobs still running at exit must
    // not find their pool destroyed under them.
    static QThreadPool *listing = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        // A negative timeout keeps idle threads alive, so later listings need not wait for a
        // thread to start.
        p->setExpiryTimeout(-1);
        return p;
    }();
    static QThreadPool *copy = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    static QThreadPool *move = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    static QThreadPool *moveLanes = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    static QThreadPool *doneScan = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    static QThreadPool *doneStat = [] {
        auto *p = new QThreadPool;
        // Just under half the cores, but at least one thread: 8 cores give 3, while 2 cores give
        // 0, raised to 1.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2 - 1));
        return p;
    }();
    static QThreadPool *thumbnail = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    static QThreadPool *listThumbnail = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    static QThreadPool *userInitiated = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    switch (which) {
    case Pool::doneScan:
        return doneScan;
    case Pool::doneStat:
        return doneStat;
    case Pool::thumbnail:
        return thumbnail;
    case Pool::listThumbnail:
        return listThumbnail;
    case Pool::userInitiated:
        return userInitiated;
    case Pool::listing:
        return listing;
    case Pool::copy:
        return copy;
    case Pool::move:
        return move;
    case Pool::moveLanes:
        return moveLanes;
    }
    return move;
}

void WorkerPools::enterUtilityPriority()
{
    // Remembered per thread, so repeated calls from jobs on the same pool thread skip the system
    // calls. The priority is not restored, so later jobs on that thread run lowered too.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const pid_t tid = pid_t(syscall(SYS_gettid));
    // On Linux a thread id here affects that thread alone, not the whole process. A higher nice
    // value means lower priority, so a thread already at 10 or above is left as it is.
    if (getpriority(PRIO_PROCESS, id_t(tid)) < 10)
        setpriority(PRIO_PROCESS, id_t(tid), 10);
}
