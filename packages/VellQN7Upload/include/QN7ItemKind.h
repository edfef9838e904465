#pragma once

#include <QString>

// What a queued file is to the service. Order matters: it is the order every list of kinds uses.
enum class QN7ItemKind {
    photo,
    movie,
    movieThumbnail,
};

// "photo", "movie" or "movieThumbnail": for log lines and test output.
QString toString(QN7ItemKind kind);
