#pragma once

#include "QN7Entry.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <functional>
#include <memory>
#include <set>

// The folder index: every listed media file, kept in path order with each file's position
// known, the pairing of movies with their thumbnails, what was seen and since when, which files
// are stable, and which of them wait to be sent. Every change costs O(log N) for the file it
// touches, so a folder with a large backlog costs no more per new file than an empty one.
//
// The path order is the code point order of the composed relative paths (ties, which only
// differently composed names can make, by absolute path). A file "waits" when it is stable and
// not held back by the queue (running, waiting for its retry, tried in this pass); a movie waits
// only with a stable thumbnail. Main thread only.
class QN7FolderIndex {
public:
    // Told of every change of the path order, before and after, and of files whose pairing
    // changed (so their rows show another state).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void beginInsert(qsizetype pos) = 0;
        virtual void endInsert() = 0;
        virtual void beginRemove(qsizetype pos) = 0;
        virtual void endRemove() = 0;
        virtual void beginReset() = 0;
        virtual void endReset() = 0;
        virtual void entryChanged(qsizetype pos) = 0;
    };

    struct OrderKey {
        QString relKey;
        QString path;
        bool wide = false;
        static OrderKey of(const QN7Entry &e) { return {e.relKey, e.path, e.relKeyWide}; }
    };
    struct OrderLess {
        bool operator()(const OrderKey &a, const OrderKey &b) const;
    };
    using OrderedSet = std::set<OrderKey, OrderLess>;

    QN7FolderIndex();
    ~QN7FolderIndex();
    QN7FolderIndex(const QN7FolderIndex &) = delete;
    QN7FolderIndex &operator=(const QN7FolderIndex &) = delete;

    void setListener(Listener *listener) { m_listener = listener; }

    // ---- entries ----
    const QHash<QString, QN7Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString &path) const { return m_entries.contains(path); }
    const QN7Entry *find(const QString &path) const;
    // The entry at `pos` in path order.
    const QN7Entry &at(qsizetype pos) const;
    // The position of a file in path order, -1 when it is not indexed.
    qsizetype position(const QString &path) const;
    // Every entry in path order (a copy; O(N)).
    QList<QN7Entry> sorted() const;

    // Adds a file, or replaces the entry of the same path.
    void insert(const QN7Entry &entry);
    bool remove(const QString &path);
    // Replaces every entry at once (O(N log N)); stability and holds stay.
    void reset(QHash<QString, QN7Entry> entries);

    // ---- pairing: the movie and the thumbnail that pair under a pair key (the last of each in
    // path order), none when there is none ----
    const QN7Entry *movieFor(const QString &pairKey) const;
    const QN7Entry *thumbnailFor(const QString &pairKey) const;
    // Movies without any thumbnail and thumbnails without any movie, with their kinds: what
    // waits for its partner. Costs what it returns, not the folder's size.
    QHash<QString, QN7ItemKind> unpairedHalves() const;
    // Moves on whenever a movie or thumbnail comes, goes or is seen with another size or time:
    // while it stands still, the halves and their times are what they were.
    quint64 halvesVersion() const { return m_halvesVersion; }
    // Called whenever the halves version moves on (often many times in one batch).
    void setHalvesListener(std::function<void()> listener) { m_halvesListener = std::move(listener); }
    // How many files of a kind are indexed, and how many thumbnails wait for their movie.
    qsizetype count(QN7ItemKind kind) const { return m_kindCount[size_t(kind)]; }
    qsizetype loneThumbnailCount() const { return m_loneThumbnails; }

    // ---- stability ----
    const QSet<QString> &stableSet() const { return m_stable; }
    const QHash<QString, QN7SizeRecord> &sizeSeen() const { return m_seen; }
    bool isStable(const QString &path) const { return m_stable.contains(path); }
    void setStable(const QString &path, bool stable);
    void setSeen(const QString &path, const QN7SizeRecord &record);
    // Takes every size record at once, when none is held yet (a first listing): one assignment
    // instead of a hash insert per file.
    void adoptSeen(QHash<QString, QN7SizeRecord> records);
    void dropSeen(const QString &path);
    // Records a first sighting of the entry's size and time, or tells how long they have held:
    // (stable, age in seconds). Sets the file's stability accordingly.
    std::pair<bool, double> noteSeen(const QN7Entry &entry, QN7Nanos now, double stableSeconds);
    // Forgets entries and stability (another upload folder); the size records stay.
    void clear();

    // ---- waiting files ----
    void setHeld(const QString &path, bool held);
    bool isHeld(const QString &path) const { return m_held.contains(path); }
    const QSet<QString> &heldSet() const { return m_held; }
    // Stable photos, and stable movies with a stable paired thumbnail, that are not held: the
    // files that may start now, in path order.
    const OrderedSet &waitingPhotos() const { return m_waitingPhotos; }
    const OrderedSet &waitingMovies() const { return m_waitingMovies; }

private:
    struct Tree;
    struct Group {
        OrderedSet movies;
        OrderedSet thumbnails;
    };

    void link(const QN7Entry &entry);
    void unlink(const QN7Entry &entry);
    void refreshWaiting(const QString &path);
    void refreshGroup(const QString &pairKey, const QString &except);
    void halvesMoved();

    QHash<QString, QN7Entry> m_entries;
    std::unique_ptr<Tree> m_order;
    QHash<QString, Group> m_groups;
    QSet<QString> m_halfKeys; // pair keys whose group has movies or thumbnails, not both
    QSet<QString> m_stable;
    QHash<QString, QN7SizeRecord> m_seen;
    QSet<QString> m_held;
    OrderedSet m_waitingPhotos;
    OrderedSet m_waitingMovies;
    Listener *m_listener = nullptr;
    quint64 m_halvesVersion = 0;
    std::function<void()> m_halvesListener;
    std::array<qsizetype, 3> m_kindCount{};
    qsizetype m_loneThumbnails = 0;
};
