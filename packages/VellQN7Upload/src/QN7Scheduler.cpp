/*
 * Picks the jobs to start by taking waiting photos and movies up to the free slots of each kind,
 * then merging both lists into one order.
 */
#include "QN7Scheduler.h"

#include <algorithm>

QN7Scheduler::Slots QN7Scheduler::freeSlots(int maxPhotos, int maxMovies, int runningPhotos, int runningMovies)
{
    // A limit of 0 with nothing running gives 1 slot; a limit of 2 with 3 running gives 0, not -1.
    return {std::max(0, std::max(maxPhotos, 1) - runningPhotos), std::max(0, std::max(maxMovies, 1) - runningMovies)};
}

QList<QN7Job> QN7Scheduler::decide(const QN7FolderIndex &index, Slots free)
{
    QList<QN7Job> photos, movies;
    for (auto it = index.waitingPhotos().cbegin(); it != index.waitingPhotos().cend() && photos.size() < free.photos;
         ++it)
        photos << QN7Job{*index.find(it->path), std::nullopt};
    for (auto it = index.waitingMovies().cbegin(); it != index.waitingMovies().cend() && movies.size() < free.movies;
         ++it) {
        const QN7Entry &movie = *index.find(it->path);
        // Relies on waitingMovies() holding only movies whose thumbnail is in the index.
        movies << QN7Job{movie, *index.thumbnailFor(movie.pairKey)};
    }
    QList<QN7Job> jobs;
    jobs.reserve(photos.size() + movies.size());
    const QN7FolderIndex::OrderLess less;
    // std::merge needs both inputs already sorted by this order, so the waiting sets must iterate
    // in it.
    std::merge(photos.cbegin(), photos.cend(), movies.cbegin(), movies.cend(), std::back_inserter(jobs),
               [&less](const QN7Job &a, const QN7Job &b) {
                   return less(QN7FolderIndex::OrderKey::of(a.primary), QN7FolderIndex::OrderKey::of(b.primary));
               });
    return jobs;
}
