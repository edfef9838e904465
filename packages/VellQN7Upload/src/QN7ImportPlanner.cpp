/*
 * Decides what happens to each dropped file before anything is copied, working only on names.
 * plan() sorts the files by kind, joins movies and thumbnails that share a pair key into groups,
 * and turns each group into a unit, a numbered copy or a skip according to the policy. ImportNames
 * carries the taken names through the whole run: appendUnit() adds to its planned set, so each
 * group is checked against the groups before it. Names that are refused or skipped are recorded in
 * the result and logged.
 */
#include "QN7ImportPlanner.h"

#include "QN7LogText.h"
#include "QN7Naming.h"

#include <QDir>

#include <algorithm>

namespace {

using PlannedFile = QN7ImportPlanner::PlannedFile;
using NamedKind = QN7ImportPlanner::NamedKind;

// A file whose partner is being uploaded counts as busy too, even if its own name is free. Names
// without a pair key never match here.
bool pairKeyBusy(const QString &name, QN7ItemKind kind, const QN7ImportPlanner::ImportNames &names)
{
    const std::optional<QString> key = QN7ImportPlanner::pairKey(name, kind);
    return key && names.busyPairKeys.contains(*key);
}

// Compares without regard to case. Names already done are not a conflict; only the search for a
// numbered name avoids them.
bool conflicts(const PlannedFile &file, const QN7ImportPlanner::ImportNames &names)
{
    const QString lower = file.name.toLower();
    return names.waiting.contains(lower) || names.planned.contains(lower) || names.busy.contains(lower) ||
           pairKeyBusy(file.name, file.kind, names);
}

} // namespace

QList<QN7ImportPlanner::NamedKind> QN7ImportPlanner::namedKinds(const QList<PlannedFile> &files)
{
    QList<NamedKind> items;
    items.reserve(files.size());
    for (const PlannedFile &file : files)
        items.append({file.name, file.kind});
    return items;
}

bool QN7ImportPlanner::isHalf(QN7ItemKind kind)
{
    return kind == QN7ItemKind::movie || kind == QN7ItemKind::movieThumbnail;
}

// Lookups use lower-case names, while waitingExact keeps the original spelling, which the replace
// policy needs to tell "A.jpg" from "a.jpg".
QN7ImportPlanner::ImportNames QN7ImportPlanner::ImportNames::make(const QStringList &waitingNames,
                                                                  const QStringList &doneNames,
                                                                  const QStringList &busyNames,
                                                                  const QStringList &movieExtensions)
{
    ImportNames names;
    for (const QString &name : waitingNames) {
        names.waiting.insert(name.toLower(), name);
        names.waitingExact.insert(name);
    }
    for (const QString &name : doneNames)
        names.done.insert(name.toLower());
    for (const QString &name : busyNames) {
        names.busy.insert(name.toLower());
        // Busy names that are not media, or have no pair key, are still blocked by name but cannot
        // block a partner.
        if (const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, movieExtensions))
            if (const std::optional<QString> key = pairKey(name, *kind))
                names.busyPairKeys.insert(*key);
    }
    return names;
}

// Movies must rank before thumbnails, because plan() forms groups in this order.
int QN7ImportPlanner::kindRank(QN7ItemKind kind)
{
    switch (kind) {
    case QN7ItemKind::movie:
        return 0;
    case QN7ItemKind::photo:
        return 1;
    case QN7ItemKind::movieThumbnail:
        return 2;
    }
    return 1;
}

std::optional<QString> QN7ImportPlanner::pairKey(const QString &name, QN7ItemKind kind)
{
    return QN7Naming::pairKey(name, kind);
}

// Narrower than conflicts(): it looks only at uploads under way, not at waiting or planned names.
bool QN7ImportPlanner::isBusy(const QList<NamedKind> &items, const ImportNames &names)
{
    return std::any_of(items.begin(), items.end(), [&](const NamedKind &item) {
        return names.busy.contains(item.first.toLower()) || pairKeyBusy(item.first, item.second, names);
    });
}

QStringList QN7ImportPlanner::folderNames(const QString &folderPath)
{
    // An unset folder must not turn into the working directory.
    if (folderPath.isEmpty())
        return {};
    // Everything the folder holds counts as taken, hidden entries and folders included.
    return QDir(folderPath)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Finds the smallest number that suits all items at once, so a movie and its thumbnail get the
// same number and stay a pair. If 1 is taken for the movie and 2 for the thumbnail, both get 3
// when that is free.
qint64 QN7ImportPlanner::freeNumberedName(const QList<NamedKind> &items, const ImportNames &names)
{
    const bool hasMovie = std::any_of(items.begin(), items.end(),
                                      [](const NamedKind &item) { return item.second == QN7ItemKind::movie; });
    const bool hasThumbnail = std::any_of(
        items.begin(), items.end(), [](const NamedKind &item) { return item.second == QN7ItemKind::movieThumbnail; });
    const auto rejects = [&](const NamedKind &item, qint64 k) {
        const QString candidate = QN7Naming::numbered(item.first, item.second, k);
        const QString lower = candidate.toLower();
        // Done names count here as well, so a copy does not take the name of a file that was
        // already uploaded.
        if (names.waiting.contains(lower) || names.planned.contains(lower) || names.busy.contains(lower) ||
            names.done.contains(lower))
            return true;
        if (pairKeyBusy(candidate, item.second, names))
            return true;
        // A lone half must not become the partner of a file that is already waiting.
        if (item.second == QN7ItemKind::movieThumbnail && !hasMovie &&
            names.waiting.contains(*QN7Naming::pairKey(candidate, item.second)))
            return true;
        // The same rule from the other side: a movie without its thumbnail must not pick a number
        // at which a waiting thumbnail would match it. Several thumbnail names can fit one movie,
        // so each is checked.
        if (item.second == QN7ItemKind::movie && !hasThumbnail) {
            const QStringList thumbnails = QN7Naming::thumbnailKeys(candidate);
            if (std::any_of(thumbnails.begin(), thumbnails.end(),
                            [&](const QString &t) { return names.waiting.contains(t); }))
                return true;
        }
        return false;
    };
    // There is no upper bound: the loop relies on every number giving new names, so that it gets
    // past the taken ones.
    for (qint64 k = 1;; ++k) {
        const bool free =
            std::none_of(items.begin(), items.end(), [&](const NamedKind &item) { return rejects(item, k); });
        if (free)
            return k;
    }
}

// Every planned unit must pass through here: the names it records are what makes a later group of
// the same drop conflict.
void QN7ImportPlanner::appendUnit(const QList<PlannedFile> &files, bool renumberIfBusy, ImportNames &names,
                                  QList<PlannedUnit> &units)
{
    for (const PlannedFile &file : files)
        names.planned.insert(file.name.toLower());
    units.append(PlannedUnit{files, renumberIfBusy});
}

// The control-character test comes first, so a name that fails both tests is reported for that
// reason.
std::optional<QString> QN7ImportPlanner::unlistedReason(const QString &name)
{
    if (!qn7IsCleanName(name))
        return QStringLiteral(
            "its name is not valid UTF-8 or holds a control character, so it would never be uploaded");
    if (qn7IsHiddenName(name))
        return QStringLiteral("its name begins with “.”, so it is hidden and would never be uploaded");
    return std::nullopt;
}

QString QN7ImportPlanner::notMediaLine(const QString &name)
{
    return QStringLiteral("QN7 import skipped (not a photo/movie): ") + name;
}

QString QN7ImportPlanner::alreadyWaitingLine(const QString &name)
{
    return QStringLiteral("QN7 import skipped (already in forUpload): ") + name;
}

QString QN7ImportPlanner::loneHalfLine(const QString &name)
{
    return QStringLiteral("QN7 import skipped ") + name +
           QStringLiteral(": its name is taken — drop the movie and its thumbnail together");
}

QString QN7ImportPlanner::keptBothLine(const QString &name)
{
    return QStringLiteral("QN7 import: ") + name +
           QStringLiteral(" is uploading right now — kept both instead of replacing");
}

// Returns the units to carry out and fills result with the files left out. Names are compared with
// the given lists only; the disk is not read.
QList<QN7ImportPlanner::PlannedUnit> QN7ImportPlanner::plan(const Input &input, QN7ImportResult &result,
                                                            const LogFunction &log)
{
    const auto say = [&](const QString &line) {
        if (log)
            log(line);
    };

    // Classify, keeping the order of the drop.
    QList<PlannedFile> media;
    for (const QUrl &url : input.urls) {
        const QString name = url.fileName();
        const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, input.movieExtensions);
        // This test comes before the one for hidden names, so a hidden file that is not media is
        // listed as not media, not as failed.
        if (!kind) {
            result.notMedia.append(name);
            say(notMediaLine(name));
            continue;
        }
        // The listing leaves such files where they are, so importing one would add a file that is
        // never sent; an undecodable name could not even be opened again.
        if (const std::optional<QString> why = unlistedReason(name)) {
            result.failed.append({name, *why});
            // The name may hold control characters, so the log gets a cleaned form while the
            // result keeps the name as it is.
            say(QStringLiteral("QN7 import FAILED ") + qn7LogSafe(name) + QStringLiteral(": ") + *why);
            continue;
        }
        media.append(PlannedFile{url, *kind, name, false});
    }
    // The sort has to be stable to keep the order of the drop within each kind.
    std::stable_sort(media.begin(), media.end(),
                     [](const PlannedFile &a, const PlannedFile &b) { return kindRank(a.kind) < kindRank(b.kind); });

    // Movies come first, so a thumbnail finds its dropped movie's group.
    QList<QList<PlannedFile>> groups;
    // Holds positions in groups rather than pointers, since appending to the list can move its
    // elements.
    QHash<QString, qsizetype> groupByPairKey;
    for (const PlannedFile &file : media) {
        const std::optional<QString> key = pairKey(file.name, file.kind);
        if (key) {
            const auto found = groupByPairKey.constFind(*key);
            if (found != groupByPairKey.cend()) {
                QList<PlannedFile> &group = groups[*found];
                // The same name dropped from two folders: one unit could never hold both, so
                // the later one stands alone and meets the collision rules by itself.
                const bool sameName = std::any_of(group.cbegin(), group.cend(), [&](const PlannedFile &f) {
                    return f.name.toLower() == file.name.toLower();
                });
                // On a repeated name the key keeps pointing at the first group. Two movies of the
                // same name followed by their thumbnail give one pair, from the first movie, and
                // one movie alone.
                if (!sameName) {
                    group.append(file);
                    continue;
                }
            } else {
                groupByPairKey.insert(*key, groups.size());
            }
        }
        groups.append({file});
    }

    ImportNames names = ImportNames::make(input.waitingNames, input.doneNames, input.busyNames, input.movieExtensions);
    QList<PlannedUnit> units;

    const auto numberedCopy = [&](const QList<PlannedFile> &group, bool busyFallBack) {
        // A movie or thumbnail alone is not renumbered, as a new number would part it from its
        // other half; it is reported and left out.
        if (group.size() == 1 && isHalf(group.first().kind)) {
            result.skippedLoneHalf.append(group.first().droppedName());
            say(loneHalfLine(group.first().droppedName()));
            return;
        }
        if (busyFallBack) {
            for (const PlannedFile &file : group) {
                result.busyFellBackToDuplicate.append(file.droppedName());
                say(keptBothLine(file.droppedName()));
            }
        }
        const qint64 n = freeNumberedName(namedKinds(group), names);
        QList<PlannedFile> files;
        // One number for the whole group. The new name is free, so nothing is marked as replacing.
        for (const PlannedFile &file : group)
            files.append(PlannedFile{file.src, file.kind, QN7Naming::numbered(file.name, file.kind, n), false});
        appendUnit(files, false, names, units);
    };

    for (const QList<PlannedFile> &group : groups) {
        // Checked again for each group, because names grows along the way. Of two photos with one
        // name from different folders, the first is planned as it is and the second conflicts.
        const bool anyConflict =
            std::any_of(group.begin(), group.end(), [&](const PlannedFile &f) { return conflicts(f, names); });
        if (!anyConflict) {
            appendUnit(group, false, names, units);
            continue;
        }
        switch (input.policy) {
        case QN7ImportCollision::skip: {
            QList<PlannedFile> kept;
            // Skipping goes file by file: if only the movie's name is waiting, its thumbnail is
            // still planned alone.
            for (const PlannedFile &file : group) {
                if (conflicts(file, names)) {
                    result.skipped.append(file.droppedName());
                    say(alreadyWaitingLine(file.droppedName()));
                } else {
                    kept.append(file);
                }
            }
            if (!kept.isEmpty())
                appendUnit(kept, false, names, units);
            break;
        }
        case QN7ImportCollision::replace: {
            const bool busy = isBusy(namedKinds(group), names);
            const bool plannedEarlier = std::any_of(group.begin(), group.end(), [&](const PlannedFile &f) {
                return names.planned.contains(f.name.toLower());
            });
            // An upload under way must not have its file replaced, and a file planned earlier in
            // this drop must not be overwritten by a later one. Only the busy case is reported as
            // a fallback.
            if (busy || plannedEarlier) {
                numberedCopy(group, busy);
                break;
            }
            // Names are exact: only the file of the very same name is replaced. A namesake that
            // differs in case is another file; a photo stays beside it under its own name, while
            // a movie or thumbnail would share its pair key, so that unit is kept as a copy.
            QList<PlannedFile> files;
            bool caseOnlyHalf = false;
            // Taken by value, so that the replacing mark does not reach group, which
            // numberedCopy() may still need unmarked.
            for (PlannedFile file : group) {
                if (names.waitingExact.contains(file.name))
                    file.replacing = true;
                else if (isHalf(file.kind) && names.waiting.contains(file.name.toLower()))
                    caseOnlyHalf = true;
                files.append(file);
            }
            // One such half is enough to turn the whole group into a copy; the list built above is
            // then dropped.
            if (caseOnlyHalf) {
                numberedCopy(group, false);
                break;
            }
            // The only units with renumberIfBusy set, since only these can take the place of a
            // waiting file.
            appendUnit(files, true, names, units);
            break;
        }
        case QN7ImportCollision::duplicate:
            // Reached only on a conflict: files whose names are free keep them under this policy
            // too.
            numberedCopy(group, false);
            break;
        }
    }
    return units;
}
