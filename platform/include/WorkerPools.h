#pragma once

#include <QThreadPool>

// The one place that names the process's worker pools, their sizes and their priorities: the
// upload engine, the station and the views all hand their background work to these. Work handed
// to a utility pool runs at a lower CPU priority (nice 10), so a walk over a large folder or a
// large copy never competes with the interface or the uploads. (HTTP transfers are not pool
// work: the engine's HTTP client drives its transfers on threads of its own.)
class WorkerPools {
public:
    enum class Pool {
        listing,       // folder walks: 2 threads, utility priority, threads kept
        copy,          // the import's file copies: 2 threads, utility priority
        move,          // short work around the moves into the done folder (done-journal syncs, move
                       // records let go): 2 threads, normal priority
        moveLanes,     // the two move lanes' batches: 2 threads (one a lane), normal priority, nothing
                       // else, so a lane that keeps moving never holds up the move pool's other work
        doneScan,      // done-folder scans and done-index saves: 1 thread, utility priority
        doneStat,      // file status reads of one done-folder scan: half the cores less one, utility
        thumbnail,     // movie thumbnails: 1 thread (one child process at a time), utility priority
        listThumbnail, // the lists' small pictures: 2 threads, utility priority, newest request first
        userInitiated, // work a person waits for (expanding a drop, Move to Trash, Upload Again,
                       // reading the log files): 2 threads, normal priority
    };

    static QThreadPool *pool(Pool which);
    // Lowers the calling thread's priority once; a utility pool's tasks call it first.
    static void enterUtilityPriority();
    // Runs `work` on the pool, at the pool's priority.
    template <typename Work> static void start(Pool which, Work &&work)
    {
        if (which == Pool::move || which == Pool::moveLanes || which == Pool::userInitiated) {
            pool(which)->start(std::forward<Work>(work));
            return;
        }
        pool(which)->start([w = std::forward<Work>(work)]() mutable {
            enterUtilityPriority();
            w();
        });
    }
};
