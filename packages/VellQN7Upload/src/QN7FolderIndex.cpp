/*
 * Keeps a folder's entries in a hash by path and their order keys in a tree, so an entry is found
 * by path or by row. Movies and thumbnails are also grouped by pair key, and from the groups and
 * the stable and held marks it derives which photos and movies are waiting. Changes to entries go
 * through insert(), remove() and reset(), which bracket them with listener calls; changes to marks
 * go through setStable(), setHeld() and noteSeen(). Both end in refreshWaiting(), which decides
 * for one path. No lock is taken, so callers must not use an index from two threads at once.
 */
#include "QN7FolderIndex.h"

#include <algorithm>
#include <vector>

// An order-statistic tree: insert, erase and "how many keys come before this one" in O(log N),
// which is what gives every row its position without a list to shift.
struct QN7FolderIndex::Tree : __gnu_pbds::tree<OrderKey, __gnu_pbds::null_type, OrderLess, __gnu_pbds::rb_tree_tag,
                                               __gnu_pbds::tree_order_statistics_node_update> {};

bool QN7FolderIndex::OrderLess::operator()(const OrderKey &a, const OrderKey &b) const
{
    if (!a.wide || !b.wide) {
        // Without characters from U+D800 on in one of them, UTF-16 order is code point order.
        const int c = a.relKey.compare(b.relKey, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
    } else if (QN7Entry::relLess(a.relKey, b.relKey)) {
        return true;
    } else if (QN7Entry::relLess(b.relKey, a.relKey)) {
        return false;
    }
    // Two paths can share a relKey, such as one name in composed and in decomposed form; the path
    // keeps them apart, or the tree would drop the second as a duplicate.
    return a.path < b.path;
}

QN7FolderIndex::QN7FolderIndex() : m_order(std::make_unique<Tree>()) {}

// Defined here, where Tree is complete, because the unique_ptr needs the full type to delete it.
QN7FolderIndex::~QN7FolderIndex() = default;

namespace {

// Thumbnails of a group without any movie: what waits for its movie.
qsizetype loneThumbnails(const auto &group)
{
    // Two thumbnails and no movie count 2; as soon as one movie joins them the group counts 0.
    return group.movies.empty() ? qsizetype(group.thumbnails.size()) : 0;
}

} // namespace

const QN7Entry *QN7FolderIndex::find(const QString &path) const
{
    const auto it = m_entries.constFind(path);
    // The pointer leads into the hash and must not be kept across a change to the entries.
    return it == m_entries.cend() ? nullptr : &*it;
}

const QN7Entry &QN7FolderIndex::at(qsizetype pos) const
{
    // There is no range check: pos must be from 0 to one less than the number of entries.
    return *m_entries.constFind(m_order->find_by_order(size_t(pos))->path);
}

qsizetype QN7FolderIndex::position(const QString &path) const
{
    const QN7Entry *e = find(path);
    // The row is the number of smaller keys, so the first entry is at 0; an unknown path gives -1.
    return e ? qsizetype(m_order->order_of_key(OrderKey::of(*e))) : -1;
}

QList<QN7Entry> QN7FolderIndex::sorted() const
{
    QList<QN7Entry> out;
    out.reserve(m_entries.size());
    for (const OrderKey &k : *m_order)
        out << *m_entries.constFind(k.path);
    return out;
}

void QN7FolderIndex::insert(const QN7Entry &entry)
{
    if (const auto it = m_entries.find(entry.path); it != m_entries.end()) {
        // With all four equal, neither the row, the group nor the waiting state can change, so the
        // tree and the sets are left alone.
        if (it->relKey == entry.relKey && it->relKeyWide == entry.relKeyWide && it->kind == entry.kind &&
            it->pairKey == entry.pairKey) {
            // Same place, same pairing: only the entry's values change.
            *it = entry;
            if (m_listener)
                m_listener->entryChanged(position(entry.path));
            return;
        }
        // Otherwise the old entry leaves under its old key first, since the new key would not find
        // it in the tree. The listener sees a removal and then an insertion.
        remove(entry.path);
    }
    const OrderKey key = OrderKey::of(entry);
    // Asked before the key goes in: the number of smaller keys is already the row it will get.
    if (m_listener)
        m_listener->beginInsert(qsizetype(m_order->order_of_key(key)));
    m_entries.insert(entry.path, entry);
    ++m_kindCount[size_t(entry.kind)];
    m_order->insert(key);
    link(entry);
    if (m_listener)
        m_listener->endInsert();
    // A photo affects only itself. A movie or thumbnail can change the state of its whole group,
    // while its own row has just been announced and is left out.
    if (entry.kind == QN7ItemKind::photo)
        refreshWaiting(entry.path);
    else
        refreshGroup(entry.pairKey, entry.path);
}

bool QN7FolderIndex::remove(const QString &path)
{
    const auto it = m_entries.constFind(path);
    if (it == m_entries.cend())
        return false;
    // A copy, because the hash entry is destroyed below while its key, kind and pair key are still
    // needed.
    const QN7Entry entry = *it;
    const OrderKey key = OrderKey::of(entry);
    if (m_listener)
        m_listener->beginRemove(qsizetype(m_order->order_of_key(key)));
    m_order->erase(key);
    m_entries.remove(path);
    --m_kindCount[size_t(entry.kind)];
    unlink(entry);
    // Erasing an absent key does nothing, so the kind need not be checked. The stable, held and
    // seen records of the path stay, and a later insert() of the same path picks them up again.
    m_waitingPhotos.erase(key);
    m_waitingMovies.erase(key);
    if (m_listener)
        m_listener->endRemove();
    // Losing a thumbnail can stop its movies from waiting, so the rest of the group is worked out
    // again.
    if (entry.kind != QN7ItemKind::photo)
        refreshGroup(entry.pairKey, QString());
    return true;
}

void QN7FolderIndex::reset(QHash<QString, QN7Entry> entries)
{
    halvesMoved();
    if (m_listener)
        m_listener->beginReset();
    m_entries = std::move(entries);
    m_order = std::make_unique<Tree>();
    m_groups.clear();
    m_halfKeys.clear();
    // Must be zero before the loop below, where link() adds each group's share again.
    m_loneThumbnails = 0;
    m_kindCount = {};
    for (const QN7Entry &e : std::as_const(m_entries))
        ++m_kindCount[size_t(e.kind)];
    m_waitingPhotos.clear();
    m_waitingMovies.clear();
    std::vector<OrderKey> keys;
    keys.reserve(size_t(m_entries.size()));
    for (const QN7Entry &e : std::as_const(m_entries)) {
        keys.push_back(OrderKey::of(e));
        link(e);
    }
    std::sort(keys.begin(), keys.end(), OrderLess());
    for (const OrderKey &k : keys)
        m_order->insert(k);
    // Only stable files can wait; a first listing has none yet.
    if (!m_stable.isEmpty()) {
        for (const OrderKey &k : keys) {
            const QN7Entry &e = *m_entries.constFind(k.path);
            // This pass runs after every link(), because a movie's state depends on a thumbnail
            // that may come later in the list. Thumbnails never wait themselves and would only
            // repeat the work for their movies.
            if (e.kind != QN7ItemKind::movieThumbnail)
                refreshWaiting(k.path);
        }
    }
    if (m_listener)
        m_listener->endReset();
}

void QN7FolderIndex::clear()
{
    halvesMoved();
    reset({});
    // The waiting sets are already empty after the reset, so the marks can go without a refresh
    // for each path.
    m_stable.clear();
}

const QN7Entry *QN7FolderIndex::movieFor(const QString &pairKey) const
{
    const auto g = m_groups.constFind(pairKey);
    // When several movies share the key, the last in sort order is taken; thumbnailFor() picks in
    // the same way.
    return g == m_groups.cend() || g->movies.empty() ? nullptr : find(g->movies.rbegin()->path);
}

const QN7Entry *QN7FolderIndex::thumbnailFor(const QString &pairKey) const
{
    const auto g = m_groups.constFind(pairKey);
    return g == m_groups.cend() || g->thumbnails.empty() ? nullptr : find(g->thumbnails.rbegin()->path);
}

namespace {

// Puts a path into a set or takes it out; true when that changed the set.
bool assign(QSet<QString> &set, const QString &path, bool in)
{
    // The result lets setStable() and setHeld() skip the refresh when the mark was already as
    // asked.
    if (in == set.contains(path))
        return false;
    if (in)
        set.insert(path);
    else
        set.remove(path);
    return true;
}

} // namespace

void QN7FolderIndex::setSeen(const QString &path, const QN7SizeRecord &record)
{
    const auto it = m_seen.find(path);
    // With size and mdate unchanged the file counts as the same, so only the record is replaced
    // and no change of the halves is signalled.
    if (it != m_seen.end() && it->size == record.size && it->mdate == record.mdate) {
        *it = record;
        return;
    }
    m_seen.insert(path, record);
    if (const QN7Entry *e = find(path); e && e->kind != QN7ItemKind::photo)
        halvesMoved();
}

void QN7FolderIndex::adoptSeen(QHash<QString, QN7SizeRecord> records)
{
    Q_ASSERT(m_seen.isEmpty());
    m_seen = std::move(records);
    // Movies and thumbnails among them may have been seen anew.
    ++m_halvesVersion;
}

void QN7FolderIndex::dropSeen(const QString &path)
{
    if (m_seen.remove(path) == 0)
        return;
    if (const QN7Entry *e = find(path); e && e->kind != QN7ItemKind::photo)
        halvesMoved();
}

void QN7FolderIndex::setStable(const QString &path, bool stable)
{
    if (assign(m_stable, path, stable))
        refreshWaiting(path);
}

std::pair<bool, double> QN7FolderIndex::noteSeen(const QN7Entry &entry, QN7Nanos now, double stableSeconds)
{
    const auto rec = m_seen.constFind(entry.path);
    // A limit of zero or less makes a file stable at first sight.
    std::pair<bool, double> result{0 >= stableSeconds, 0.0};
    if (rec != m_seen.cend() && rec->size == entry.size && rec->mdate == entry.mdate) {
        // The record's start time is left alone while size and mdate hold, so the age grows. With
        // a limit of 2 seconds, a file first seen at 5 s is unstable then and stable at 7.5 s with
        // age 2.5; a changed size starts again from 0.
        const double age = double(now - rec->since) / 1e9;
        result = {age >= stableSeconds, age};
    } else {
        m_seen.insert(entry.path, QN7SizeRecord{entry.size, entry.mdate, now});
    }
    setStable(entry.path, result.first);
    return result;
}

void QN7FolderIndex::setHeld(const QString &path, bool held)
{
    if (assign(m_held, path, held))
        refreshWaiting(path);
}

void QN7FolderIndex::link(const QN7Entry &entry)
{
    if (entry.kind == QN7ItemKind::photo)
        return;
    halvesMoved();
    Group &g = m_groups[entry.pairKey];
    // The group's old share is taken out before the change and its new one added after. For two
    // lone thumbnails that get a movie the total goes down by 2 and up by 0.
    m_loneThumbnails -= loneThumbnails(g);
    (entry.kind == QN7ItemKind::movie ? g.movies : g.thumbnails).insert(OrderKey::of(entry));
    m_loneThumbnails += loneThumbnails(g);
    // True when exactly one side is empty, which is what makes the group a half.
    if (g.movies.empty() != g.thumbnails.empty())
        m_halfKeys.insert(entry.pairKey);
    else
        m_halfKeys.remove(entry.pairKey);
}

QHash<QString, QN7ItemKind> QN7FolderIndex::unpairedHalves() const
{
    QHash<QString, QN7ItemKind> halves;
    for (const QString &key : m_halfKeys) {
        // Needs no check for a missing group: link() and unlink() keep a key in m_halfKeys only
        // while its group exists.
        const Group &g = *m_groups.constFind(key);
        for (const OrderKey &k : g.movies)
            halves.insert(k.path, QN7ItemKind::movie);
        for (const OrderKey &k : g.thumbnails)
            halves.insert(k.path, QN7ItemKind::movieThumbnail);
    }
    return halves;
}

void QN7FolderIndex::unlink(const QN7Entry &entry)
{
    if (entry.kind == QN7ItemKind::photo)
        return;
    halvesMoved();
    const auto g = m_groups.find(entry.pairKey);
    if (g == m_groups.end())
        return;
    m_loneThumbnails -= loneThumbnails(*g);
    (entry.kind == QN7ItemKind::movie ? g->movies : g->thumbnails).erase(OrderKey::of(entry));
    m_loneThumbnails += loneThumbnails(*g);
    if (g->movies.empty() != g->thumbnails.empty())
        m_halfKeys.insert(entry.pairKey);
    else
        m_halfKeys.remove(entry.pairKey);
    // Only after the half key is gone may the group be erased; unpairedHalves() looks up each half
    // key without a check.
    if (g->movies.empty() && g->thumbnails.empty())
        m_groups.erase(g);
}

void QN7FolderIndex::refreshWaiting(const QString &path)
{
    const QN7Entry *e = find(path);
    if (!e)
        return;
    if (e->kind == QN7ItemKind::movieThumbnail) {
        // Its movies may start, or no longer start, with it.
        const auto g = m_groups.constFind(e->pairKey);
        // This goes one level deep only, as a movie never refreshes its thumbnails in turn.
        if (g != m_groups.cend())
            for (const OrderKey &m : g->movies)
                refreshWaiting(m.path);
        return;
    }
    bool waiting = !m_held.contains(path) && m_stable.contains(path);
    if (waiting && e->kind == QN7ItemKind::movie) {
        const QN7Entry *t = thumbnailFor(e->pairKey);
        // A movie needs a stable thumbnail besides being stable itself. Only the movie's own held
        // mark counts; one on the thumbnail does not stop it.
        waiting = t && m_stable.contains(t->path);
    }
    OrderedSet &set = e->kind == QN7ItemKind::photo ? m_waitingPhotos : m_waitingMovies;
    if (waiting)
        set.insert(OrderKey::of(*e));
    else
        set.erase(OrderKey::of(*e));
}

void QN7FolderIndex::refreshGroup(const QString &pairKey, const QString &except)
{
    const auto g = m_groups.constFind(pairKey);
    if (g == m_groups.cend())
        return;
    // Copies: a listener may read the index while it is told.
    const OrderedSet movies = g->movies;
    const OrderedSet thumbnails = g->thumbnails;
    for (const OrderKey &m : movies)
        refreshWaiting(m.path);
    if (!m_listener)
        return;
    // Thumbnails are announced too, since the pairing of their rows may have changed. Each row is
    // looked up just before its call.
    for (const OrderedSet *set : {&movies, &thumbnails})
        for (const OrderKey &k : *set)
            if (k.path != except)
                m_listener->entryChanged(qsizetype(m_order->order_of_key(k)));
}

void QN7FolderIndex::halvesMoved()
{
    // link() and unlink() call this before they touch the group, so a listener that read the
    // halves from within the call would still see the old ones.
    ++m_halvesVersion;
    if (m_halvesListener)
        m_halvesListener();
}
