#pragma once

#include "QN7Entry.h"
#include "QN7UploadConfig.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

// The walk of the upload folder and its comparison with the index: which files came, which went,
// which became stable. Pure functions over values, safe on any thread; the queue runs them on a
// worker over snapshots and applies the result on the main thread.
class QN7FolderLister {
public:
    struct Listing {
        QList<QN7Entry> entries;
        // Files (and folders) whose names are not valid UTF-8 or hold a control character, shown
        // with such bytes escaped. They are never listed, so never sent.
        QStringList badNames;
        // Items with a photo or movie name that are no regular file (a symbolic link, a FIFO, a
        // socket, a device), and symbolic links to folders: never followed, so never sent. Each
        // is the escaped relative name, " (", what it is, ")".
        QStringList notRegular;
        // The folder itself does not exist.
        bool missing = false;
        // When each entry's size and time were read (monotonic, right after its status call),
        // parallel to `entries`: a file's stable time counts from when it was looked at, not from
        // the end of a walk that may take a second.
        QList<QN7Nanos> seenAt;
    };

    // What changed between the index and a listing. Everything is a change list, so applying
    // it costs what changed, not what the folder holds.
    struct Comparison {
        // Every listed entry by path, when `freshComplete`: made only when the listing is to
        // replace the index (an empty index, or more than `patchLimit` files came or went).
        QHash<QString, QN7Entry> fresh;
        bool freshComplete = false;
        QStringList removed;
        QList<QN7Entry> added;
        // Stability changes against the previous stable set.
        QStringList becameStable;
        QStringList becameUnstable;
        // Size records to write (new or changed) and to drop (files no longer listed).
        QHash<QString, QN7SizeRecord> seenChanged;
        QStringList seenDropped;
        // The files of `seenChanged`, oldest record first: the order in which they can first
        // count as stable.
        QList<std::pair<QN7Nanos, QString>> dueOrder;

        QSet<QString> stableAfter(QSet<QString> previous) const;
        QHash<QString, QN7SizeRecord> seenAfter(QHash<QString, QN7SizeRecord> remembered) const;
    };

    // Past this many files coming and going, a listing replaces the index instead of patching it.
    static constexpr qsizetype patchLimit = 200;
    // The entries a walk makes room for when it is given no expected count.
    static constexpr qsizetype firstWalkRoom = 1024;

    // Walks `folder` recursively: hidden items, symbolic links and the tree at `skipTree` (the
    // done folder when it lies inside the upload folder) are left out. `expected` (such as the
    // index's size) only sizes the result up front. `known` (the index) lets a file whose size
    // and modification time match its known entry keep that entry; it must have been listed
    // with the same movie extensions.
    static Listing list(const QString &folder, const QStringList &movieExtensions, const QString &skipTree = {},
                        qsizetype expected = 0, const QHash<QString, QN7Entry> *known = nullptr);
    static Comparison compare(const QList<QN7Entry> &listing, const QHash<QString, QN7Entry> &index,
                              const QHash<QString, QN7SizeRecord> &remembered, QN7Nanos now, double stableSeconds,
                              const QSet<QString> &previousStable = {}, const QList<QN7Nanos> &seenAt = {});
    // Why an existing folder cannot be read ("<strerror> (POSIX <n>)"), none when it can or
    // does not exist.
    static std::optional<QString> folderProblem(const QString &folder);
    // "Can't read <folder> — <problem less its POSIX number>".
    static QString problemText(const QString &problem, const QString &folder);
    // Why sent files cannot be moved into the done folder of `config` without losing or looping
    // them (the done folder is the upload folder or lies inside it); none when they can.
    static std::optional<QString> doneFolderProblem(const QN7UploadConfig &config);
};
