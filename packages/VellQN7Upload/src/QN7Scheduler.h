#pragma once

#include "QN7Entry.h"
#include "QN7FolderIndex.h"

#include <QList>

// Which jobs start now: the first waiting photos and the first waiting movies in path order, as
// many as the free slots of each kind allow, started in path order. A movie goes with the
// thumbnail that pairs with it and takes one movie slot. Reads the index's waiting sets only, so
// a decision costs O(k log N) for k started jobs, however many files wait.
class QN7Scheduler {
public:
    struct Slots {
        int photos = 0;
        int movies = 0;
        bool operator==(const Slots &) const = default;
    };

    // Free slots under the limits (a limit below 1 counts as 1) with the given jobs running.
    static Slots freeSlots(int maxPhotos, int maxMovies, int runningPhotos, int runningMovies);
    static QList<QN7Job> decide(const QN7FolderIndex &index, Slots free);
};
