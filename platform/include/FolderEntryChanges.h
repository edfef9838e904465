#pragma once

#include <QSet>
#include <QString>

// What changed among a folder's entries over one quiet time: the names that came (created or
// moved in) and those that went (deleted or moved out), each at most once however often it
// changed. `unknown` says that more changed than the names tell: the kernel's event queue ran
// over, too many names came for one report, or the folder was opened again after it was lost
// (it may have been filled meanwhile). A name may be in both sets. `folderChanged` says that the
// folder's own attributes changed (its mode, owner or access list): whether it can be read at all
// may have changed with them, which no name tells.
struct FolderEntryChanges {
    // More names than this in one report count as an unknown change.
    static constexpr qsizetype maximumNames = 4096;

    QSet<QString> arrived;
    QSet<QString> left;
    bool unknown = false;
    bool folderChanged = false;

    void addArrived(const QString &name);
    void addLeft(const QString &name);
    // Adds other's names, its unknown and its folderChanged.
    void merge(const FolderEntryChanges &other);
    // Nothing changed at all.
    bool isEmpty() const { return !unknown && !folderChanged && arrived.isEmpty() && left.isEmpty(); }
    bool operator==(const FolderEntryChanges &) const = default;
};
