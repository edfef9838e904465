#pragma once

#include "QN7ImportCollision.h"
#include "QN7ImportResult.h"
#include "QN7ItemKind.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Decides, before a byte is copied, what a drop of files becomes: which files are media, which
// travel together (a movie and its thumbnail), and what happens to a name that is already taken
// (waiting in the upload folder, being uploaded, or claimed earlier in the same drop).
// Pure functions over plain inputs; only folderNames() reads the disk.
class QN7ImportPlanner {
public:
    using LogFunction = std::function<void(const QString &)>;

    // One file of the plan.
    struct PlannedFile {
        QUrl src; // the dropped file
        QN7ItemKind kind = QN7ItemKind::photo;
        QString name;           // the name it is to have in the upload folder
        bool replacing = false; // it replaces the file waiting under `name`

        // The dropped file's own name.
        QString droppedName() const { return src.fileName(); }
        bool operator==(const PlannedFile &) const = default;
    };

    // What is copied and placed as one: a photo, or a movie before its thumbnail.
    struct PlannedUnit {
        QList<PlannedFile> files;
        // Planned under "replace": if one of its names is being uploaded by the time it is
        // placed, it takes a numbered name instead of replacing.
        bool renumberIfBusy = false;
        bool operator==(const PlannedUnit &) const = default;
    };

    // The names every collision test reads, all lower-cased.
    struct ImportNames {
        // Top-level entries of the upload folder: lower-cased name -> the name as it is on
        // disk, so that a replace hits the file that is really there.
        QHash<QString, QString> waiting;
        QSet<QString> waitingExact; // the same names, exactly as they are on disk
        QSet<QString> done;         // top-level entries of the done folder
        QSet<QString> busy;         // files of running upload jobs
        QSet<QString> busyPairKeys; // pair keys of the running movies and thumbnails
        QSet<QString> planned;      // claimed by units planned earlier in this import

        // busyNames: the file names of every running upload job.
        static ImportNames make(const QStringList &waitingNames, const QStringList &doneNames,
                                const QStringList &busyNames, const QStringList &movieExtensions);
    };

    // Everything a plan reads.
    struct Input {
        QList<QUrl> urls;         // the dropped files, in the order given
        QStringList waitingNames; // top-level entries of the upload folder
        QStringList doneNames;    // top-level entries of the done folder
        QStringList busyNames;    // file names of every running upload job
        QN7ImportCollision policy = QN7ImportCollision::duplicate;
        QStringList movieExtensions;
    };

    using NamedKind = QPair<QString, QN7ItemKind>;

    // The files' names with their kinds, in order.
    static QList<NamedKind> namedKinds(const QList<PlannedFile> &files);

    // A movie or a movie thumbnail: a file that is sent only with its partner.
    static bool isHalf(QN7ItemKind kind);

    // The plan of units. Writes notMedia, skipped, skippedLoneHalf, busyFellBackToDuplicate and
    // failed (names the upload folder would never list) of `result` and logs each refusal.
    static QList<PlannedUnit> plan(const Input &input, QN7ImportResult &result, const LogFunction &log = {});

    // The names of a folder's top-level entries (files, folders and hidden entries alike), as
    // they are on disk; empty when the folder cannot be read.
    static QStringList folderNames(const QString &folderPath);

    // The smallest n >= 1 under which every file of a unit is free: not waiting, planned,
    // busy or done, and not the partner name of a waiting movie or thumbnail.
    static qint64 freeNumberedName(const QList<NamedKind> &items, const ImportNames &names);

    // Claims the files' names in names.planned and appends the unit.
    static void appendUnit(const QList<PlannedFile> &files, bool renumberIfBusy, ImportNames &names,
                           QList<PlannedUnit> &units);

    // Movies first, then photos, then thumbnails.
    static int kindRank(QN7ItemKind kind);

    // Lower-cased name of a movie; lower-cased name less its last extension of a movie
    // thumbnail; none for a photo. A movie and its thumbnail share it.
    static std::optional<QString> pairKey(const QString &name, QN7ItemKind kind);

    // Is the unit, by any of its files, being uploaded right now?
    static bool isBusy(const QList<NamedKind> &items, const ImportNames &names);

    // Why the upload folder's listing would never list a file of this name (hidden, or not
    // clean text), or none when it would.
    static std::optional<QString> unlistedReason(const QString &name);

    // The log texts, shared with the run.
    static QString notMediaLine(const QString &name);
    static QString alreadyWaitingLine(const QString &name);
    static QString loneHalfLine(const QString &name);
    static QString keptBothLine(const QString &name);
};
