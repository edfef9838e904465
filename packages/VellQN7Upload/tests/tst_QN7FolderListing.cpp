/*
 * Tests the walk of the upload folder and the comparison of one listing with the last. Some tests
 * build real trees in temporary folders and check what QN7FolderLister::list returns; others hand
 * made-up entries and clock values to compare, so time passes without waiting. Calls to compare
 * are chained: the records from one result's seenAfter go into the next call, and since in each
 * record tells from when the file counts as unchanged. The last tests cover the checks on the
 * folders themselves and the message text.
 */
#include "QN7FolderLister.h"
#include "QN7ImportRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Entry = QN7Entry;
using SizeRecord = QN7SizeRecord;

namespace {

const QStringList movies{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
// In nanoseconds, the unit of the times given to compare. The stable time is in seconds, so 2.0 is
// measured against 2 * second.
constexpr qint64 second = 1000000000LL;

// Missing parent folders are made first, so a nested path can be named directly. An existing file
// is truncated, which is how a test changes a size. QVERIFY returns only from this helper; the
// calling test runs on after a failed open.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// QMap sorts its keys, so keys() can be compared with a fixed list whatever order the walk took.
QMap<QString, Entry> byRel(const QList<Entry> &entries)
{
    QMap<QString, Entry> out;
    for (const Entry &e : entries)
        out.insert(e.rel, e);
    return out;
}

// An entry for compare that needs no file on disk; the name is what follows the last slash.
Entry entry(const QString &path, qint64 size, qint64 mdate)
{
    return Entry::make(path, path.mid(path.lastIndexOf('/') + 1), QN7ItemKind::photo, size, mdate);
}

} // namespace

// Qt Test runs the private slots in turn. A slot ending in _data isn't a test: it fills the rows
// for the slot it is named after, which then runs once per row.
class TestQN7FolderListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsMediaOnlyAndSkipsHiddenLinksAndOtherFiles();
    void entryFieldsFollowTheName();
    void namesThatCannotBeCarriedAreLeftAndReported();
    void doneFolderInsideIsNotWalked();
    void missingFolderListsNothing();
    void knownEntriesStandWhileUnchanged();
    void stability_data();
    void stability();
    void removedAndAdded();
    void eachFileCountsFromWhenItWasLookedAt();
    void folderProblem();
    void problemTextDropsTheNumber();
    void doneFolderProblem_data();
    void doneFolderProblem();
};

void TestQN7FolderListing::listsMediaOnlyAndSkipsHiddenLinksAndOtherFiles()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/a.jpg");
    touch(root + "/.hidden.jpg");
    touch(root + "/notes.txt");
    touch(root + "/sub/b.mp4");
    touch(root + "/sub/b.mp4.jpg");
    touch(root + "/.hid/e.jpg");
    touch(root + "/c.jpg.part");
    // The runner's temporary name for a .jpg must stay out of the listing too.
    touch(root + "/" + QN7ImportRunner::tempFileName("e.jpg"));
    QVERIFY(QFile::link(root + "/a.jpg", root + "/d.jpg"));
    QDir().mkpath(root + "/linked");
    // A link to a folder: following it would list b.mp4 again below linked/sublink.
    QVERIFY(QFile::link(root + "/sub", root + "/linked/sublink"));

    const QN7FolderLister::Listing listing = QN7FolderLister::list(root, movies);
    const auto got = byRel(listing.entries);
    QCOMPARE(got.keys(), QStringList({"a.jpg", "sub/b.mp4", "sub/b.mp4.jpg"}));
    QVERIFY(got["a.jpg"].kind == QN7ItemKind::photo);
    // A photo has no pair key. A movie and its thumbnail share one, here sub/b.mp4, and that is
    // what joins them.
    QCOMPARE(got["a.jpg"].pairKey, QString());
    QCOMPARE(got["a.jpg"].path, root + "/a.jpg");
    QVERIFY(got["sub/b.mp4"].kind == QN7ItemKind::movie);
    QCOMPARE(got["sub/b.mp4"].pairKey, "sub/b.mp4");
    QVERIFY(got["sub/b.mp4.jpg"].kind == QN7ItemKind::movieThumbnail);
    QCOMPARE(got["sub/b.mp4.jpg"].pairKey, "sub/b.mp4");
    QVERIFY(listing.badNames.isEmpty());
}

void TestQN7FolderListing::entryFieldsFollowTheName()
{
    QTemporaryDir dir;
    touch(dir.path() + "/A_1.JPG", "12345");
    touch(dir.path() + "/Sub/Clip.MP4.jpg");
    // The root is given with a trailing slash here; the path checked below must still hold a
    // single one.
    const auto got = byRel(QN7FolderLister::list(dir.path() + "/", movies).entries);
    QCOMPARE(got.size(), 2);
    const Entry a = got["A_1.JPG"];
    QCOMPARE(a.code, "A");
    QCOMPARE(a.name, "A_1.JPG");
    QCOMPARE(a.size, 5);
    QCOMPARE(a.path, dir.path() + "/A_1.JPG");
    const qint64 mtime = QFileInfo(a.path).lastModified().toMSecsSinceEpoch();
    // mdate is in nanoseconds and QFileInfo gives milliseconds, so the finer digits are cut off
    // before comparing.
    QCOMPARE(a.mdate / 1000000, mtime);
    // The pair key is lower case, folder included, so halves whose names differ only in case still
    // match.
    QCOMPARE(got["Sub/Clip.MP4.jpg"].pairKey, "sub/clip.mp4");
}

void TestQN7FolderListing::namesThatCannotBeCarriedAreLeftAndReported()
{
    QTemporaryDir dir;
    touch(dir.path() + "/good.jpg");
    touch(dir.path() + "/bad\nline.jpg");
    // The byte e9 starts a longer UTF-8 sequence that the dot doesn't continue, so the name can't
    // be decoded. It is built as bytes and opened with fopen because QString would not keep that
    // byte.
    const QByteArray invalid = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    FILE *f = fopen(invalid.constData(), "w");
    QVERIFY(f);
    fclose(f);
    // Has a newline as well but isn't media, so it must not turn up among the bad names.
    touch(dir.path() + "/notes\n.txt");

    const QN7FolderLister::Listing listing = QN7FolderLister::list(dir.path(), movies);
    QCOMPARE(byRel(listing.entries).keys(), QStringList({"good.jpg"}));
    QStringList bad = listing.badNames;
    bad.sort();
    // Bad names come back escaped: the newline as \n and the undecodable byte as \xe9, both
    // printable on one line.
    QCOMPARE(bad, QStringList({"bad\\nline.jpg", "caf\\xe9.jpg"}));
}

void TestQN7FolderListing::doneFolderInsideIsNotWalked()
{
    QTemporaryDir dir;
    touch(dir.path() + "/a.jpg");
    touch(dir.path() + "/done/b.jpg");
    touch(dir.path() + "/done/sub/c.jpg");
    auto got = byRel(QN7FolderLister::list(dir.path(), movies, dir.path() + "/done").entries);
    QCOMPARE(got.keys(), QStringList({"a.jpg"}));
    // The done folder being the upload folder itself lists nothing at all.
    got = byRel(QN7FolderLister::list(dir.path(), movies, dir.path()).entries);
    QVERIFY(got.isEmpty());
}

void TestQN7FolderListing::missingFolderListsNothing()
{
    QTemporaryDir dir;
    QVERIFY(QN7FolderLister::list(dir.path() + "/missing", movies).entries.isEmpty());
    touch(dir.path() + "/file.jpg");
    QVERIFY(QN7FolderLister::list(dir.path() + "/file.jpg", movies).entries.isEmpty());
}

void TestQN7FolderListing::knownEntriesStandWhileUnchanged()
{
    QTemporaryDir dir;
    touch(dir.path() + "/a.jpg", "1");
    touch(dir.path() + "/b.jpg", "1");
    const QList<Entry> first = QN7FolderLister::list(dir.path(), movies).entries;
    QHash<QString, Entry> known;
    for (Entry e : first) {
        e.code = "marker"; // shows whether the known entry was taken
        known.insert(e.path, e);
    }
    // Going from one byte to two makes the change visible even if both writes fall on the same
    // file time.
    touch(dir.path() + "/b.jpg", "22"); // b changes
    // known is keyed by full path. a.jpg still matches its known entry, so the marked one is
    // returned; b.jpg doesn't, so its entry is built afresh.
    const auto got = byRel(QN7FolderLister::list(dir.path(), movies, {}, 0, &known).entries);
    QCOMPARE(got["a.jpg"].code, "marker");
    QCOMPARE(got["b.jpg"].code, "b");
    QCOMPARE(got["b.jpg"].size, 2);
}

// Two listings of one file: the remembered record after the first, then the second's verdict.
void TestQN7FolderListing::stability_data()
{
    QTest::addColumn<double>("stableTime");
    QTest::addColumn<qint64>("secondSize");
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<bool>("stableFirst");
    QTest::addColumn<bool>("stableSecond");
    QTest::addColumn<qint64>("sinceAfterSecond"); // 0: first listing's time, 1: second's

    QTest::newRow("unchanged, 3 s later") << 2.0 << qint64(10) << 3 * second << false << true << qint64(0);
    // The limit is inclusive: exactly 2 s with a stable time of 2.0 is enough.
    QTest::newRow("unchanged, exactly the stable time")
        << 2.0 << qint64(10) << 2 * second << false << true << qint64(0);
    QTest::newRow("unchanged, too soon") << 2.0 << qint64(10) << 1 * second << false << false << qint64(0);
    // A changed size starts the record over at the second listing, so the 3 s since the first
    // count for nothing.
    QTest::newRow("grew") << 2.0 << qint64(11) << 3 * second << false << false << qint64(1);
    QTest::newRow("stable time 0") << 0.0 << qint64(10) << 0 * second << true << true << qint64(0);
    // With no stable time even a file that just grew is stable at once, though its record still
    // restarts.
    QTest::newRow("stable time 0, grew") << 0.0 << qint64(11) << 1 * second << true << true << qint64(1);
}

void TestQN7FolderListing::stability()
{
    QFETCH(double, stableTime);
    QFETCH(qint64, secondSize);
    QFETCH(qint64, gap);
    QFETCH(bool, stableFirst);
    QFETCH(bool, stableSecond);
    QFETCH(qint64, sinceAfterSecond);

    const QString p = "/up/a.jpg";
    const qint64 t0 = 100 * second;
    const auto first = QN7FolderLister::compare({entry(p, 10, 7)}, {}, {}, t0, stableTime);
    QCOMPARE(first.added.size(), 1);
    QCOMPARE(first.stableAfter({}).contains(p), stableFirst);
    QCOMPARE(first.seenAfter({}).value(p), (SizeRecord{10, 7, t0}));

    // The index holds the size from the first listing, also in the rows where the file grew. A
    // known path with a new size isn't reported as added.
    QHash<QString, Entry> index{{p, entry(p, 10, 7)}};
    const auto second_ =
        QN7FolderLister::compare({entry(p, secondSize, 7)}, index, first.seenAfter({}), t0 + gap, stableTime);
    QVERIFY(second_.added.isEmpty());
    QCOMPARE(second_.stableAfter({}).contains(p), stableSecond);
    QCOMPARE(second_.seenAfter(first.seenAfter({})).value(p).since, sinceAfterSecond ? t0 + gap : t0);
}

void TestQN7FolderListing::removedAndAdded()
{
    const QString a = "/up/a.jpg", b = "/up/b.jpg", c = "/up/c.jpg";
    QHash<QString, Entry> index{{a, entry(a, 1, 1)}, {b, entry(b, 1, 1)}};
    // Both records began at 0, so at 10 s with a stable time of 2.0 file a is stable; c is new and
    // isn't.
    QHash<QString, SizeRecord> seen{{a, {1, 1, 0}}, {b, {1, 1, 0}}};
    // b missing from one listing loses its record; it starts over when it comes back.
    const auto r1 = QN7FolderLister::compare({entry(a, 1, 1), entry(c, 1, 1)}, index, seen, 10 * second, 2.0);
    QCOMPARE(r1.removed, QStringList({b}));
    QCOMPARE(r1.added.size(), 1);
    QCOMPARE(r1.added.first().path, c);
    QCOMPARE(r1.stableAfter({}), QSet<QString>({a}));
    QVERIFY(!r1.seenAfter(seen).contains(b));
    // b is in the index but no longer in r1's records, so it isn't stable at 20 s and its new
    // record starts there.
    const auto r2 =
        QN7FolderLister::compare({entry(a, 1, 1), entry(b, 1, 1)}, index, r1.seenAfter(seen), 20 * second, 2.0);
    QVERIFY(!r2.stableAfter({}).contains(b));
    QCOMPARE(r2.seenAfter(r1.seenAfter(seen)).value(b).since, 20 * second);
    // Starting from an earlier stable set gives the same sets.
    const auto r1b = QN7FolderLister::compare({entry(a, 1, 1), entry(c, 1, 1)}, index, seen, 10 * second, 2.0,
                                              QSet<QString>{a, b, c});
    // stableAfter applies the changes to the same set compare was given: b is gone and c has only
    // just appeared, so both drop out and a remains.
    QCOMPARE(r1b.stableAfter({a, b, c}), r1.stableAfter({}));
    QCOMPARE(r1b.seenAfter(seen), r1.seenAfter(seen));
    QCOMPARE(r1b.removed, r1.removed);
    // An empty listing removes everything.
    QCOMPARE(QN7FolderLister::compare({}, index, seen, 0, 2.0).removed.size(), 2);
}

void TestQN7FolderListing::eachFileCountsFromWhenItWasLookedAt()
{
    // A walk that took a while: the first file was looked at 1 s before the walk ended. Its
    // record starts then, it is judged at that time too, and the due order lists it first.
    const QString a = "/up/a.jpg", b = "/up/b.jpg";
    const qint64 t0 = 100 * second;
    const auto first =
        QN7FolderLister::compare({entry(b, 1, 1), entry(a, 1, 1)}, {}, {}, t0 + second, 2.0, {}, {t0 + second, t0});
    QCOMPARE(first.seenAfter({}).value(a).since, t0);
    QCOMPARE(first.seenAfter({}).value(b).since, t0 + second);
    QCOMPARE(first.dueOrder.size(), 2);
    // b came first in the listing but was looked at later; the order goes by time, so a leads.
    QCOMPARE(first.dueOrder.at(0), std::make_pair(t0, a));
    QCOMPARE(first.dueOrder.at(1), std::make_pair(t0 + second, b));

    // The next walk looks at a 2 s after its record began, and at b only 1.5 s after: a is
    // stable, b is not, though the walk ends 2.5 s after b's record.
    QHash<QString, Entry> index{{a, entry(a, 1, 1)}, {b, entry(b, 1, 1)}};
    const auto next = QN7FolderLister::compare({entry(a, 1, 1), entry(b, 1, 1)}, index, first.seenAfter({}),
                                               t0 + 7 * second / 2, 2.0, {}, {t0 + 2 * second, t0 + 5 * second / 2});
    QCOMPARE(next.stableAfter({}), QSet<QString>({a}));
    // Empty although b is still waiting: both records carry over from the first listing, and none
    // began in this one.
    QVERIFY(next.dueOrder.isEmpty());

    // A time list that does not match the listing is not used.
    const auto whole = QN7FolderLister::compare({entry(a, 1, 1)}, {}, {}, t0, 2.0, {}, {t0 - second, t0});
    // Two times for one entry, so the walk's own time t0 is taken instead of t0 - 1 s.
    QCOMPARE(whole.seenAfter({}).value(a).since, t0);
}

void TestQN7FolderListing::folderProblem()
{
    QTemporaryDir dir;
    QCOMPARE(QN7FolderLister::folderProblem(dir.path()), std::nullopt);
    // A folder that doesn't exist counts as no problem, unlike a path that leads to a file.
    QCOMPARE(QN7FolderLister::folderProblem(dir.path() + "/missing"), std::nullopt);
    touch(dir.path() + "/file");
    const auto problem = QN7FolderLister::folderProblem(dir.path() + "/file");
    QVERIFY(problem);
    // The error number stands in brackets at the end; problemText cuts off a tail of this form and
    // leaves other text as it is.
    QCOMPARE(*problem, QString::fromLocal8Bit(strerror(ENOTDIR)) + " (POSIX 20)");
}

void TestQN7FolderListing::problemTextDropsTheNumber()
{
    QCOMPARE(QN7FolderLister::problemText("Permission denied (POSIX 13)", "/up"),
             QString::fromUtf8("Can't read /up — Permission denied"));
    QCOMPARE(QN7FolderLister::problemText("odd", "/up"), QString::fromUtf8("Can't read /up — odd"));
}

void TestQN7FolderListing::doneFolderProblem_data()
{
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("done");
    QTest::addColumn<bool>("problem");
    QTest::newRow("beside") << "/p/forUpload"
                            << "/p/doneUpload" << false;
    // The trailing slash must not hide that both are the same folder.
    QTest::newRow("same") << "/p/forUpload"
                          << "/p/forUpload/" << true;
    QTest::newRow("inside") << "/p/forUpload"
                            << "/p/forUpload/done" << true;
    // The shared beginning isn't enough: forUploadDone lies beside forUpload, so the match has to
    // end at a path separator.
    QTest::newRow("prefix only") << "/p/forUpload"
                                 << "/p/forUploadDone" << false;
    // Nesting the other way round is allowed.
    QTest::newRow("upload inside done") << "/p/done/forUpload"
                                        << "/p/done" << false;
}

void TestQN7FolderListing::doneFolderProblem()
{
    QFETCH(QString, upload);
    QFETCH(QString, done);
    QFETCH(bool, problem);
    QN7UploadConfig c;
    c.forUploadFolder = QUrl::fromLocalFile(upload);
    c.doneFolder = QUrl::fromLocalFile(done);
    QCOMPARE(QN7FolderLister::doneFolderProblem(c).has_value(), problem);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestQN7FolderListing)
#include "tst_QN7FolderListing.moc"
