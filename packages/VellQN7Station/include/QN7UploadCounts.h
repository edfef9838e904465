#pragma once

// The queue's rows that are not movie thumbnails, by what they are doing; done rows count
// nowhere.
struct QN7UploadCounts {
    int sending = 0;
    int waiting = 0;
    int failed = 0;
    bool operator==(const QN7UploadCounts &) const = default;
};
