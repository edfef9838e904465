#pragma once

#include "QN7ItemKind.h"

#include <QDateTime>
#include <QString>

// One line of the done list: a photo, a movie (with its thumbnail when that lies beside it) or
// a thumbnail whose movie is not there.
struct DoneUploadEntry {
    // The file name, the entry's identity.
    QString id;
    QString fileName;
    QN7ItemKind kind = QN7ItemKind::photo;
    QString code;
    // Photo and lone thumbnail: the file's status-change time; movie: the later one of the movie
    // and its thumbnail.
    QDateTime date;
    // A movie counts its thumbnail too.
    qint64 size = 0;
    bool hasPartner = false;
    // A movie's thumbnail as it is named in the done folder (CLIP.MP4 may have clip.mp4.JPEG);
    // empty without one.
    QString partnerName;

    bool operator==(const DoneUploadEntry &) const = default;
};
