#pragma once

#include <QString>

// What the rows show on a movie or thumbnail that has waited too long for its partner.
enum class QN7HalfPairFlag {
    incomplete,        // waited at least 30 s for its partner
    cantMakeThumbnail, // a movie that waited 30 s and whose thumbnail could not be made
    movieAlreadyDone,  // a thumbnail that waited 30 s for a movie already sent (with a made thumbnail)
};

// "incomplete", "cantMakeThumbnail" or "movieAlreadyDone": for tests and diagnostics.
QString toString(QN7HalfPairFlag flag);
