#pragma once

// What the station last counted in its upload folder, published once for every view: the rows
// that are not movie thumbnails, by what they are doing (done rows count nowhere), the thumbnails
// still waiting for their movie (listed as rows of their own), and whether the folder could be
// read at all. While it cannot, the numbers are what the last good listing saw: a view says the
// folder can't be read rather than show them.
struct QN7UploadCounts {
    int sending = 0;
    int waiting = 0;
    int failed = 0;
    int loneThumbnails = 0;
    bool folderUnreadable = false;
    // Files in the folder that wait without having failed: queued, waiting for a partner, and,
    // where the same sentence does not name them as being sent, being sent.
    int waitingWith(bool sendingIncluded) const { return waiting + loneThumbnails + (sendingIncluded ? sending : 0); }
    bool operator==(const QN7UploadCounts &) const = default;
};
