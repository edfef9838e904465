#pragma once

// The counts of the done folder's top level.
struct DoneUploadsBreakdown {
    int photos = 0;
    int moviePairs = 0;
    // Movies without their thumbnail and thumbnails without their movie.
    int unpaired = 0;
    // Regular files that are no media file of the service.
    int other = 0;
    // All regular files.
    int files = 0;
    // Distinct customer codes of the media files, without regard to case.
    int customers = 0;

    bool operator==(const DoneUploadsBreakdown &) const = default;
};
