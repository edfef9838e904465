/*
 * Checks that the rows a queue shows follow from the entries in its index, whether these are
 * patched in one by one or set by a single reset. The tests never start the queue: they change the
 * index directly, apart from one that goes through fileAdded, and then read rows, states and
 * counts back. Mirror keeps a second copy of the rows from the model's signals alone, so a wrong
 * or missing signal shows as a difference between the two lists. The later tests cover what hangs
 * on movies and thumbnails without a partner: a version number, a signal sent once per batch, and
 * counts.
 */
#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "TestQueue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Entry = QN7Entry;
using Kind = QN7ItemState::Kind;

namespace {

const QString up = QStringLiteral("/up");

// The two numbers are the same for every entry, so entries differ only by path, rel and kind. The
// kind comes from the caller and is not worked out from the name.
Entry entry(const QString &rel, QN7ItemKind kind)
{
    return Entry::make(up + "/" + rel, rel, kind, 1, 1);
}

Entry photo(const QString &rel)
{
    return entry(rel, QN7ItemKind::photo);
}
Entry movie(const QString &rel)
{
    return entry(rel, QN7ItemKind::movie);
}
// To pair, the name must be the movie's full name plus an image suffix, as "clip.mp4.jpg" for
// "clip.mp4".
Entry thumb(const QString &rel)
{
    return entry(rel, QN7ItemKind::movieThumbnail);
}

// Each call builds a new object with the same values, which the test of equal configurations
// relies on.
QN7UploadConfig config()
{
    QN7UploadConfig c;
    c.forUploadFolder = QUrl::fromLocalFile(up);
    c.doneFolder = QUrl::fromLocalFile("/done");
    return c;
}

// Gives the names in row order with the folder and its slash cut off: "/up/sub/c.jpg" loses four
// characters and becomes "sub/c.jpg".
QStringList relsOf(const QN7UploadQueue &q)
{
    QStringList out;
    for (const QN7UploadItem &i : q.rows())
        out << i.id.mid(up.size() + 1);
    return out;
}

// Returns the state as text, so a failed comparison reads well and a missing row shows as "absent"
// instead of needing a check of its own.
QString stateOf(const QN7UploadQueue &q, const QString &rel)
{
    for (const QN7UploadItem &i : q.rows())
        if (i.id == up + "/" + rel)
            return toString(i.state.kind());
    return QStringLiteral("absent");
}

// Reaches past the queue's public side, so a test can patch the index without files on disk.
QN7FolderIndex &indexOf(QN7UploadQueue &q)
{
    return QN7UploadQueuePrivate::get(&q)->index;
}

// Follows the model's signals the way a view would, into a copy of its own.
struct Mirror {
    // Starts as the rows present when the mirror is made; from then on only signals change it.
    QList<QN7UploadItem> rows;
    // The four counters count signals and not rows: one signal for three inserted rows adds one.
    int resets = 0;
    int inserts = 0;
    int removes = 0;
    int changes = 0;
    explicit Mirror(QN7UploadQueue &q)
    {
        QN7QueueModel *m = q.model();
        rows = m->rows();
        // The connections hold this mirror's address, so it has to stay in place and the queue
        // must not change once it is gone.
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this, m](const QModelIndex &, int a, int b) {
            ++inserts;
            for (int i = a; i <= b; ++i)
                rows.insert(i, m->item(i));
        });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int a, int b) {
            ++removes;
            rows.remove(a, b - a + 1);
        });
        QObject::connect(m, &QAbstractItemModel::dataChanged, [this, m](const QModelIndex &a, const QModelIndex &b) {
            ++changes;
            for (int i = a.row(); i <= b.row(); ++i)
                rows[i] = m->item(i);
        });
        QObject::connect(m, &QAbstractItemModel::modelReset, [this, m] {
            ++resets;
            rows = m->rows();
        });
    }
};

} // namespace

class TestQN7QueueRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestQueue::failOnPassFaults(); }
    void rowsFollowPathOrder();
    void pathOrderIsCodePointOrderOfComposedNames();
    void pairingByPatch();
    void twoThumbnailsForOneMovie();
    void patchesInAnyOrderEqualOneReset_data();
    void patchesInAnyOrderEqualOneReset();
    void equalConfigurationMovesNoRow();
    void fileAddedIgnoresOtherFiles();
    void halvesVersionMovesOnlyWithTheHalves();
    void halvesChangesAreSignalledOncePerBatch();
    void countsFollowEveryChange();
};

void TestQN7QueueRows::rowsFollowPathOrder()
{
    QN7UploadQueue q(config());
    QAbstractItemModelTester tester(q.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Mirror mirror(q);
    for (const char *rel : {"b.jpg", "A.jpg", "sub/c.jpg", "sub.jpg", "a.jpg", "C.jpg"})
        indexOf(q).insert(photo(rel));
    // Capitals come first because the order goes by code point: 'A' is 0x41 and 'a' is 0x61.
    // "sub.jpg" precedes "sub/c.jpg" since '.' is one below '/'.
    QCOMPARE(relsOf(q), QStringList({"A.jpg", "C.jpg", "a.jpg", "b.jpg", "sub.jpg", "sub/c.jpg"}));
    QCOMPARE(mirror.rows, q.rows());
    // Six entries give six insert signals and no reset, so a view can keep its selection and
    // scroll position.
    QCOMPARE(mirror.inserts, 6);
    QCOMPARE(mirror.resets, 0);
    QCOMPARE(indexOf(q).position(up + "/b.jpg"), 3);
    QCOMPARE(indexOf(q).at(4).rel, "sub.jpg");
    // Taking out the first row moves every later one up, so b.jpg goes from position 3 to 2.
    QVERIFY(indexOf(q).remove(up + "/A.jpg"));
    QCOMPARE(indexOf(q).position(up + "/b.jpg"), 2);
    QCOMPARE(mirror.rows, q.rows());
}

void TestQN7QueueRows::pathOrderIsCodePointOrderOfComposedNames()
{
    // U+FF21 sorts before U+1F600 by code point, though its UTF-16 unit is the larger; a
    // decomposed é sorts as the composed one.
    const QString fullwidthA = QString::fromUtf8("\xef\xbc\xa1.jpg");
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80.jpg");
    const QString decomposed = QString::fromUtf8("e\xcc\x81.jpg");
    const QString z = QString::fromUtf8("z.jpg");
    QN7UploadQueue q(config());
    for (const QString &n : {emoji, z, fullwidthA, decomposed})
        indexOf(q).insert(photo(n));
    // Composed, e with U+0301 is U+00E9, which lies after 'z' at U+007A. Compared as it stands it
    // would begin with 'e' and come before z. The row still keeps the name in its decomposed form.
    QCOMPARE(relsOf(q), QStringList({z, decomposed, fullwidthA, emoji}));
    // A reset orders alike.
    QN7UploadQueue p(config());
    // A hash has no order of its own, so the reset must sort the entries itself.
    QHash<QString, Entry> all;
    for (const QString &n : {z, emoji, decomposed, fullwidthA})
        all.insert(up + "/" + n, photo(n));
    indexOf(p).reset(all);
    QCOMPARE(relsOf(p), relsOf(q));
}

void TestQN7QueueRows::pairingByPatch()
{
    QN7UploadQueue q(config());
    indexOf(q).insert(movie("clip.mp4"));
    // Made after the movie is in, so the counts below cover only the thumbnail and what follows.
    Mirror mirror(q);
    QCOMPARE(stateOf(q, "clip.mp4"), toString(Kind::waitingForThumbnail));
    indexOf(q).insert(thumb("clip.mp4.jpg"));
    QCOMPARE(stateOf(q, "clip.mp4"), toString(Kind::queued));
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::queued));
    QCOMPARE(mirror.inserts, 1);
    // The thumbnail's arrival changes one existing row as well: the movie goes from waiting to
    // queued. Without that signal a view would go on showing it as waiting.
    QCOMPARE(mirror.changes, 1);
    QCOMPARE(mirror.resets, 0);
    indexOf(q).remove(up + "/clip.mp4");
    // The thumbnail stays in the list but is a lone half again.
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::waitingForMovie));
    QCOMPARE(mirror.rows, q.rows());
    QCOMPARE(mirror.removes, 1);
}

void TestQN7QueueRows::twoThumbnailsForOneMovie()
{
    QN7UploadQueue q(config());
    indexOf(q).insert(movie("clip.mp4"));
    indexOf(q).insert(thumb("clip.mp4.jpeg"));
    indexOf(q).insert(thumb("clip.mp4.jpg"));
    // "jpeg" sorts before "jpg" because 'e' comes before 'g', so the ".jpg" file is the last of
    // the two.
    QCOMPARE(relsOf(q), QStringList({"clip.mp4", "clip.mp4.jpeg", "clip.mp4.jpg"}));
    // The last in path order pairs.
    QCOMPARE(indexOf(q).thumbnailFor("clip.mp4")->name, "clip.mp4.jpg");
    // The thumbnail that did not pair is queued too, because its movie is there: it is not waiting
    // for one.
    QCOMPARE(stateOf(q, "clip.mp4.jpeg"), toString(Kind::queued));
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::queued));
}

void TestQN7QueueRows::patchesInAnyOrderEqualOneReset_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    // The two movie names differ by case alone and want the same thumbnail. Which one gets it must
    // not depend on which came first.
    QTest::newRow("two movies with one pair key")
        << QList<Entry>{movie("Clip.mp4"), movie("clip.MP4"), thumb("clip.mp4.jpg")};
    QTest::newRow("two thumbnails with one pair key")
        << QList<Entry>{thumb("clip.mp4.jpg"), thumb("clip.mp4.JPG"), movie("clip.mp4")};
    // Both have the rel "a.jpg", so rel cannot tell them apart and the rows still have to come out
    // in one fixed order.
    QTest::newRow("same rel, other path")
        << QList<Entry>{photo("a.jpg"), Entry::make("/elsewhere/a.jpg", "a.jpg", QN7ItemKind::photo, 1, 1)};
}

void TestQN7QueueRows::patchesInAnyOrderEqualOneReset()
{
    QFETCH(QList<Entry>, entries);
    // Keyed by path and not by rel, so two files with the same rel both stay.
    QHash<QString, Entry> all;
    for (const Entry &e : entries)
        all.insert(e.path, e);
    QN7UploadQueue reset(config());
    indexOf(reset).reset(all);
    // Every insertion order, and removals back to one entry, agree with a reset of the result.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
    // next_permutation reaches every order only when it starts from the sorted one: three entries
    // give six orders and two give two.
    do {
        QN7UploadQueue q(config());
        Mirror mirror(q);
        for (const Entry &e : entries)
            indexOf(q).insert(e);
        QCOMPARE(q.rows(), reset.rows());
        QCOMPARE(mirror.rows, q.rows());
        // Removes entries from the front until one is left, and compares each time with a new
        // queue that was only ever given the rest. This catches pairings that a removal leaves
        // behind.
        for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
            indexOf(q).remove(entries.at(i).path);
            QN7UploadQueue fresh(config());
            QHash<QString, Entry> rest;
            for (qsizetype j = i + 1; j < entries.size(); ++j)
                rest.insert(entries.at(j).path, entries.at(j));
            indexOf(fresh).reset(rest);
            QCOMPARE(q.rows(), fresh.rows());
            QCOMPARE(mirror.rows, q.rows());
        }
    } while (std::next_permutation(entries.begin(), entries.end(),
                                   [](const Entry &a, const Entry &b) { return a.path < b.path; }));
}

void TestQN7QueueRows::equalConfigurationMovesNoRow()
{
    QN7UploadQueue q(config());
    indexOf(q).insert(photo("a.jpg"));
    Mirror mirror(q);
    QSignalSpy spy(&q, &QN7UploadQueue::configChanged);
    // The new configuration is another object with equal values, so the queue must compare by
    // value to see that nothing changed.
    q.setConfig(config());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(mirror.inserts + mirror.removes + mirror.resets, 0);
    QCOMPARE(relsOf(q), QStringList({"a.jpg"}));
}

void TestQN7QueueRows::fileAddedIgnoresOtherFiles()
{
    QN7UploadQueue q(config());
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&q);
    // Neither a photo, a movie nor a thumbnail, so no entry may be made.
    d->fileAdded(up + "/notes.txt");
    QVERIFY(d->index.isEmpty());
    d->fileAdded(up + "/sub/x.jpg");
    // The rel is what follows the upload folder, subfolder included.
    QCOMPARE(d->index.find(up + "/sub/x.jpg")->rel, "sub/x.jpg");
    // An entry made by fileAdded here has the size -1, where those made by entry() have 1.
    QCOMPARE(d->index.find(up + "/sub/x.jpg")->size, -1);
    QCOMPARE(relsOf(q), QStringList({"sub/x.jpg"}));
}

QTEST_GUILESS_MAIN(TestQN7QueueRows)
#include "tst_QN7QueueRows.moc"

void TestQN7QueueRows::halvesVersionMovesOnlyWithTheHalves()
{
    // The half-pair watch reads the halves again only when this moves, so it must move with
    // every change of a movie or thumbnail and of their seen sizes and times.
    QN7UploadQueue q(config());
    QN7FolderIndex &index = indexOf(q);
    quint64 v = index.halvesVersion();
    // Tells whether the version moved since the last call and takes the new value as the next
    // starting point. Every call uses up the changes before it, so it must be called once after
    // each group of steps.
    auto moved = [&] {
        const bool m = index.halvesVersion() != v;
        v = index.halvesVersion();
        return m;
    };
    index.insert(photo("a.jpg"));
    index.setSeen(up + "/a.jpg", {1, 1, 0});
    index.setSeen(up + "/a.jpg", {2, 1, 0});
    // Neither the photo nor the two different sights of it may count, since a photo has no other
    // half.
    QVERIFY(!moved());
    index.insert(thumb("clip.mp4.jpg"));
    QVERIFY(moved());
    index.setSeen(up + "/clip.mp4.jpg", {1, 1, 0});
    QVERIFY(moved());
    index.setSeen(up + "/clip.mp4.jpg", {1, 1, 5}); // the same size and time, seen later
    QVERIFY(!moved());
    index.setSeen(up + "/clip.mp4.jpg", {1, 2, 5}); // touched
    QVERIFY(moved());
    QCOMPARE(q.listedModified(up + "/clip.mp4.jpg"), std::optional<qint64>(0));
    index.insert(movie("clip.mp4"));
    QVERIFY(moved());
    // The pair is complete, so no half waits, though the version moved: it follows changes of
    // movies and thumbnails, not only the number of waiting ones.
    QVERIFY(q.waitingHalves().isEmpty());
    index.remove(up + "/clip.mp4");
    QVERIFY(moved());
    QCOMPARE(int(q.waitingHalves().size()), 1);
    index.dropSeen(up + "/clip.mp4.jpg");
    QVERIFY(moved());
    // The only photo leaves, which again must not count.
    index.remove(up + "/a.jpg");
    QVERIFY(!moved());
    // The last thumbnail goes with the reset, so the version has to move here too.
    index.reset({});
    QVERIFY(moved());
}

void TestQN7QueueRows::halvesChangesAreSignalledOncePerBatch()
{
    // The half-pair watch follows this signal instead of asking the queue every few seconds: it
    // must come after every change of the halves, once for a whole batch, and never without one.
    QN7UploadQueue q(config());
    QN7FolderIndex &index = indexOf(q);
    QSignalSpy changed(&q, &QN7UploadQueue::waitingHalvesChanged);
    index.insert(photo("a.jpg"));
    index.setSeen(up + "/a.jpg", {1, 1, 0});
    // The signal waits for the event loop, so without this turn a count of zero would prove
    // nothing.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    index.insert(thumb("clip.mp4.jpg"));
    index.insert(thumb("other.mov.jpg"));
    index.setSeen(up + "/clip.mp4.jpg", {1, 1, 0});
    QCOMPARE(changed.size(), 0); // told at the next turn of the event loop
    QCoreApplication::processEvents();
    // Two inserts and one seen size make three changes and one signal.
    QCOMPARE(changed.size(), 1);
    // A further turn with no change in between must stay silent.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);
    index.remove(up + "/other.mov.jpg");
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 2);
}

void TestQN7QueueRows::countsFollowEveryChange()
{
    // What the views count without making rows: kinds and lone thumbnails, by insert, remove
    // and reset, against the rows themselves.
    QN7UploadQueue q(config());
    QN7FolderIndex &index = indexOf(q);
    // Counts the rows one by one, each comparison adding 0 or 1, and holds the index's own
    // counters against the result. A lone thumbnail is a row waiting for its movie.
    auto check = [&] {
        int photos = 0, movies = 0, thumbs = 0, lone = 0;
        for (const QN7UploadItem &it : q.rows()) {
            photos += it.kind == QN7ItemKind::photo;
            movies += it.kind == QN7ItemKind::movie;
            thumbs += it.kind == QN7ItemKind::movieThumbnail;
            lone += it.state.kind() == Kind::waitingForMovie;
        }
        QCOMPARE(int(index.count(QN7ItemKind::photo)), photos);
        QCOMPARE(int(index.count(QN7ItemKind::movie)), movies);
        QCOMPARE(int(index.count(QN7ItemKind::movieThumbnail)), thumbs);
        QCOMPARE(int(index.loneThumbnailCount()), lone);
        const QN7UploadQueue::RowCounts c = q.rowCounts();
        // Thumbnails are left out of these three numbers, so together they give the photos and
        // movies, including movies still waiting for a thumbnail.
        QCOMPARE(c.sending + c.waiting + c.failed, photos + movies);
        QCOMPARE(c.loneThumbnails, lone);
    };
    // Both thumbnails of clip.mp4 come before the movie, so they first count as lone and its
    // arrival must settle two at once. After all seven there are two photos, two movies, three
    // thumbnails and one lone thumbnail, sub/lone.mov.jpg.
    const QList<Entry> entries{photo("a.jpg"),    thumb("clip.mp4.jpg"),     thumb("clip.mp4.jpeg"),
                               movie("clip.mp4"), thumb("sub/lone.mov.jpg"), movie("sub/m.m4v"),
                               photo("sub/b.jpg")};
    for (const Entry &e : entries) {
        index.insert(e);
        check();
    }
    // The entry replaces the one with the same path, so the photos stay at two.
    index.insert(photo("a.jpg")); // the same file again
    check();
    // Both thumbnails of the movie lose it together: the lone ones go from one to three.
    index.remove(up + "/clip.mp4");
    check();
    index.remove(up + "/clip.mp4.jpg");
    check();
    QHash<QString, Entry> some;
    // Leaves out a.jpg and clip.mp4.jpg, so the reset must come to one photo, two movies, two
    // thumbnails and one lone thumbnail, with nothing carried over from the counts before.
    for (const Entry &e : entries.mid(2))
        some.insert(e.path, e);
    index.reset(some);
    check();
}
