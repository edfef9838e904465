#include "QN7UploadQueue.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Entry = QN7UploadQueue::Entry;
using Kind = QN7ItemState::Kind;

namespace {

const QString up = QStringLiteral("/up");

Entry entry(const QString &rel, QN7ItemKind kind)
{
    return Entry::make(up + "/" + rel, rel, kind, 1, 1);
}

Entry photo(const QString &rel) { return entry(rel, QN7ItemKind::photo); }
Entry movie(const QString &rel) { return entry(rel, QN7ItemKind::movie); }
Entry thumb(const QString &rel) { return entry(rel, QN7ItemKind::movieThumbnail); }

QN7UploadConfig config()
{
    QN7UploadConfig c;
    c.forUploadFolder = QUrl::fromLocalFile(up);
    c.doneFolder = QUrl::fromLocalFile("/done");
    return c;
}

QStringList relsOf(const QN7UploadQueue &q)
{
    QStringList out;
    for (const QN7UploadItem &i : q.rows())
        out << i.id.mid(up.size() + 1);
    return out;
}

QString stateOf(const QN7UploadQueue &q, const QString &rel)
{
    for (const QN7UploadItem &i : q.rows())
        if (i.id == up + "/" + rel)
            return toString(i.state.kind());
    return QStringLiteral("absent");
}

// Follows the row signals the way a list model would, into a copy of its own.
struct Mirror {
    QList<QN7UploadItem> rows;
    int resets = 0;
    int inserts = 0;
    int removes = 0;
    int changes = 0;
    explicit Mirror(QN7UploadQueue &q)
    {
        rows = q.rows();
        QObject::connect(&q, &QN7UploadQueue::rowsInserted, [this, &q](int a, int b) {
            ++inserts;
            for (int i = a; i <= b; ++i)
                rows.insert(i, q.rows().at(i));
        });
        QObject::connect(&q, &QN7UploadQueue::rowsRemoved, [this](int a, int b) {
            ++removes;
            rows.remove(a, b - a + 1);
        });
        QObject::connect(&q, &QN7UploadQueue::rowChanged, [this, &q](int i) {
            ++changes;
            rows[i] = q.rows().at(i);
        });
        QObject::connect(&q, &QN7UploadQueue::rowsReset, [this, &q] {
            ++resets;
            rows = q.rows();
        });
    }
};

} // namespace

class TestQN7QueueRows : public QObject {
    Q_OBJECT

private slots:
    void rowsFollowPathOrder();
    void pairingByPatch();
    void twoThumbnailsForOneMovie();
    void conflictingPatchesFallBackToARebuild_data();
    void conflictingPatchesFallBackToARebuild();
    void rebuildWithEqualRowsIsSilent();
    void fileAddedIgnoresOtherFiles();
};

void TestQN7QueueRows::rowsFollowPathOrder()
{
    QN7UploadQueue q(config());
    q.insertEntry(photo("b.jpg"));
    q.insertEntry(photo("A.jpg"));
    q.insertEntry(photo("sub/c.jpg"));
    q.insertEntry(photo("sub.jpg"));
    q.rebuildRows();
    QCOMPARE(relsOf(q), QStringList({"A.jpg", "b.jpg", "sub.jpg", "sub/c.jpg"}));
    QVERIFY(q.rowsInSync());
    // Patched insertions land where a rebuild would put them.
    q.insertEntry(photo("a.jpg"));
    q.insertEntry(photo("C.jpg"));
    QVERIFY(q.rowsInSync());
    QCOMPARE(relsOf(q), QStringList({"A.jpg", "C.jpg", "a.jpg", "b.jpg", "sub.jpg", "sub/c.jpg"}));
}

void TestQN7QueueRows::pairingByPatch()
{
    QN7UploadQueue q(config());
    q.insertEntry(movie("clip.mp4"));
    q.rebuildRows();
    Mirror mirror(q);
    QCOMPARE(stateOf(q, "clip.mp4"), toString(Kind::waitingForThumbnail));
    q.insertEntry(thumb("clip.mp4.jpg"));
    QVERIFY(q.rowsInSync());
    QCOMPARE(stateOf(q, "clip.mp4"), toString(Kind::queued));
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::queued));
    QCOMPARE(mirror.inserts, 1);
    QCOMPARE(mirror.changes, 1);
    QCOMPARE(mirror.resets, 0);
    q.removeEntry(up + "/clip.mp4");
    QVERIFY(q.rowsInSync());
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::waitingForMovie));
    QCOMPARE(mirror.rows, q.rows());
    QCOMPARE(mirror.removes, 1);
}

void TestQN7QueueRows::twoThumbnailsForOneMovie()
{
    QN7UploadQueue q(config());
    q.insertEntry(movie("clip.mp4"));
    q.insertEntry(thumb("clip.mp4.jpeg"));
    q.insertEntry(thumb("clip.mp4.jpg"));
    q.rebuildRows();
    QCOMPARE(relsOf(q), QStringList({"clip.mp4", "clip.mp4.jpeg", "clip.mp4.jpg"}));
    QN7UploadQueue::Entry paired = q.sorted().at(2);
    QCOMPARE(paired.name, "clip.mp4.jpg");
    QCOMPARE(stateOf(q, "clip.mp4.jpeg"), toString(Kind::queued));
    QCOMPARE(stateOf(q, "clip.mp4.jpg"), toString(Kind::queued));
}

void TestQN7QueueRows::conflictingPatchesFallBackToARebuild_data()
{
    QTest::addColumn<QList<Entry>>("before");
    QTest::addColumn<Entry>("inserted");
    QTest::newRow("second movie with the pair key")
        << QList<Entry>{movie("Clip.mp4")} << movie("clip.MP4");
    QTest::newRow("second thumbnail with the pair key")
        << QList<Entry>{thumb("clip.mp4.jpg")} << thumb("clip.mp4.JPG");
    QTest::newRow("same rel, other path")
        << QList<Entry>{photo("a.jpg")} << Entry::make("/elsewhere/a.jpg", "a.jpg", QN7ItemKind::photo, 1, 1);
}

void TestQN7QueueRows::conflictingPatchesFallBackToARebuild()
{
    QFETCH(QList<Entry>, before);
    QFETCH(Entry, inserted);
    QN7UploadQueue q(config());
    for (const Entry &e : before)
        q.insertEntry(e);
    q.rebuildRows();
    q.insertEntry(inserted);
    QVERIFY(!q.rowsInSync());
    QVERIFY(q.index().contains(inserted.path));
    q.rebuildRows();
    QCOMPARE(q.rows().size(), before.size() + 1);
}

void TestQN7QueueRows::rebuildWithEqualRowsIsSilent()
{
    QN7UploadQueue q(config());
    q.insertEntry(photo("a.jpg"));
    q.rebuildRows();
    QSignalSpy spy(&q, &QN7UploadQueue::rowsChanged);
    q.setConfig(config()); // any assignment asks for a rebuild
    QVERIFY(!q.rowsInSync());
    q.rebuildRows();
    QCOMPARE(spy.count(), 0);
}

void TestQN7QueueRows::fileAddedIgnoresOtherFiles()
{
    QN7UploadQueue q(config());
    q.rebuildRows();
    q.fileAdded(up + "/notes.txt");
    QVERIFY(q.index().isEmpty());
    q.fileAdded(up + "/sub/x.jpg");
    QCOMPARE(q.index().value(up + "/sub/x.jpg").rel, "sub/x.jpg");
    QCOMPARE(q.index().value(up + "/sub/x.jpg").size, -1);
    QCOMPARE(relsOf(q), QStringList({"sub/x.jpg"}));
}

QTEST_GUILESS_MAIN(TestQN7QueueRows)
#include "tst_QN7QueueRows.moc"
