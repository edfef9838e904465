/*
 * Collects the names that arrived in and left a folder, up to a limit shared by both sets. Once
 * the limit is hit, or a report already past it is merged in, both sets are emptied and unknown
 * stays set, so later names are ignored.
 */
#include "FolderEntryChanges.h"

namespace {

// A report of a churning folder keeps a bounded list: past the bound, only "something changed".
void addBounded(FolderEntryChanges &changes, QSet<QString> &set, const QString &name)
{
    if (changes.unknown)
        return;
    if (changes.arrived.size() + changes.left.size() >= FolderEntryChanges::maximumNames) {
        changes.arrived.clear();
        changes.left.clear();
        changes.unknown = true;
        return;
    }
    set.insert(name);
}

} // namespace

void FolderEntryChanges::addArrived(const QString &name)
{
    addBounded(*this, arrived, name);
}

void FolderEntryChanges::addLeft(const QString &name)
{
    addBounded(*this, left, name);
}

void FolderEntryChanges::merge(const FolderEntryChanges &other)
{
    // Merged before the early return, so the flag survives even when the names are lost.
    folderChanged = folderChanged || other.folderChanged;
    if (other.unknown) {
        arrived.clear();
        left.clear();
        unknown = true;
        return;
    }
    // Going through the add methods applies the limit to the combined names.
    for (const QString &name : other.arrived)
        addArrived(name);
    for (const QString &name : other.left)
        addLeft(name);
}
