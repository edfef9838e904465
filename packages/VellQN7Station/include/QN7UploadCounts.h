#pragma once

// What the station last counted, published once for every view: in its upload folder, the rows
// that are not movie thumbnails by what they are doing (done rows count nowhere), the thumbnails
// still waiting for their movie (listed as rows of their own), the listed files by kind, and
// whether the folder could be read at all; in its done folder, how many files went today and how
// many it lists in all, once the folder has been read. While the upload folder cannot be read,
// its numbers are what the last good listing saw: a view says the folder can't be read rather
// than show them.
//
// Both folders are counted at the same moment: a file the queue has just moved is counted either
// in the upload folder or as done, never in both and never in neither.
struct QN7UploadCounts {
    int sending = 0;
    int waiting = 0;
    int failed = 0;
    int loneThumbnails = 0;
    bool folderUnreadable = false;
    // Every listed file of the upload folder, whatever its state: photos, movies, and files in
    // all (thumbnails included, paired or not).
    int photos = 0;
    int movies = 0;
    int files = 0;
    bool doneLoaded = false;
    int doneToday = 0;
    int doneTotal = 0;
    // Files in the folder that wait without having failed: queued, waiting for a partner, and,
    // where the same sentence does not name them as being sent, being sent.
    int waitingWith(bool sendingIncluded) const { return waiting + loneThumbnails + (sendingIncluded ? sending : 0); }
    bool operator==(const QN7UploadCounts &) const = default;
};
