#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Sorts the paths of one request from outside the window (a later launch, "Open With", the
// command line) before anything is copied: what the station may add, and what it must not, each
// with its reason. Runs on a worker: a request may name some 140,000 paths, and every one is
// looked at on disk. A file is told by what it is (its device and inode, links followed), never
// by the name it was handed over with, so a link or a hard link to a waiting photo, or a link to
// forUpload itself, adds nothing twice.
class OutsideFileCheck {
public:
    struct Line {
        bool error = false;
        QString text; // a log line, outside text escaped already
    };
    struct Result {
        QList<QUrl> urls;        // for the station
        QStringList notAdded;    // "name: reason", one for each path left out, for the person
        QList<Line> log;         // in the order the paths came
        QStringList stagedPaths; // folders of links made for names that are not UTF-8; removed after
    };

    // `forUpload` is the first station's upload folder; `staging` a private folder where a path
    // whose bytes are not UTF-8 gets a link under a name the naming rules accept.
    static Result sort(const QByteArrayList &paths, const QByteArray &forUpload, const QString &staging);
};
