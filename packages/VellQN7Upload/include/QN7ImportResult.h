#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What one import of dropped files did. Every list keeps the order in which things happened;
// names are plain file names (the dropped file's name unless a field says otherwise).
struct QN7ImportResult {
    // A file placed under another name than the one it was dropped with.
    struct Rename {
        QString from; // the dropped file's name
        QString to;   // the name it has in the upload folder
        bool operator==(const Rename &) const = default;
    };
    // A file whose copy or placement failed.
    struct Failure {
        QString name;   // the dropped file's name
        QString reason; // user-facing description of the failing operation
        bool operator==(const Failure &) const = default;
    };

    QList<QUrl> imported;                // final location of every file placed
    QStringList skipped;                 // left out under "skip": the name was taken
    QStringList notMedia;                // neither photo, movie nor movie thumbnail
    QList<Rename> renamed;               // placed under a numbered name
    QStringList replaced;                // replaced a waiting file of the same name
    QStringList busyFellBackToDuplicate; // replace asked, but the name was being uploaded
    QStringList skippedLoneHalf;         // a lone movie or thumbnail that needed a number
    QList<Failure> failed;               // copy or placement failed, or a name never listed
    bool cancelled = false;              // stopped before its last unit

    bool operator==(const QN7ImportResult &) const = default;
};
