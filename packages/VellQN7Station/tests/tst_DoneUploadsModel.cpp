// The done-folder model: pairing and counts of a scan, a failed scan, and the spacing of scans.

#include "DoneUploadsModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "name" makes a file of `size` bytes; "name/" a folder.
void make(const QString &root, const QString &name, int size = 4)
{
    const QString path = root + "/" + name;
    if (name.endsWith('/')) {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

QStringList names(const QList<DoneUploadEntry> &entries, bool partnered = false)
{
    QStringList out;
    for (const DoneUploadEntry &e : entries)
        if (!partnered || e.hasPartner)
            out << e.fileName;
    out.sort();
    return out;
}

} // namespace

class TestDoneUploadsModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scan_data();
    void scan();
    void movieEntryAddsItsThumbnail();
    void limitKeepsTheNewest();
    void failedScanKeepsWhatWasShown();
    void missingFolderIsAnEmptyList();
    void unforcedRefreshesWaitForTheGap();
    void forcedRefreshDuringAScanMakesOneFollowUp();
    void movedFilesArePlacedAsAScanLists_data();
    void movedFilesArePlacedAsAScanLists();
    void filesMovedDuringAScanJoinItsResult();
};

void TestDoneUploadsModel::scan_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("paired");
    QTest::addColumn<QList<int>>("counts"); // photos, moviePairs, unpaired, other, files, customers
    QTest::addColumn<QStringList>("fileNames");

    QTest::newRow("movie pair") << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4"}
                                << QStringList{"clip.mp4"} << QList<int>{0, 1, 0, 0, 2, 1}
                                << QStringList{"clip.mp4", "clip.mp4.jpg"};
    QTest::newRow("pair ignores case") << QStringList{"CLIP.MP4", "clip.mp4.JPEG"} << QStringList{"CLIP.MP4"}
                                       << QStringList{"CLIP.MP4"} << QList<int>{0, 1, 0, 0, 2, 1}
                                       << QStringList{"CLIP.MP4", "clip.mp4.JPEG"};
    QTest::newRow("lone thumbnail") << QStringList{"clip.mp4.jpg"} << QStringList{"clip.mp4.jpg"} << QStringList{}
                                    << QList<int>{0, 0, 1, 0, 1, 1} << QStringList{"clip.mp4.jpg"};
    QTest::newRow("lone movie") << QStringList{"clip.mov"} << QStringList{"clip.mov"} << QStringList{}
                                << QList<int>{0, 0, 1, 0, 1, 1} << QStringList{"clip.mov"};
    QTest::newRow("other, hidden, folder")
        << QStringList{"a.jpg", "notes.txt", ".DS_Store", "2024/", "2024/b.jpg"} << QStringList{"a.jpg"}
        << QStringList{} << QList<int>{1, 0, 0, 1, 2, 1} << QStringList{"a.jpg", "notes.txt"};
    QTest::newRow("customers without case")
        << QStringList{"A_1.jpg", "a_2.jpg"} << QStringList{"A_1.jpg", "a_2.jpg"} << QStringList{}
        << QList<int>{2, 0, 0, 0, 2, 1} << QStringList{"A_1.jpg", "a_2.jpg"};
    // Linux keeps both, and so does the list: one entry per file, counts that match the folder.
    QTest::newRow("names differing in case")
        << QStringList{"a.jpg", "A.JPG"} << QStringList{"A.JPG", "a.jpg"} << QStringList{}
        << QList<int>{2, 0, 0, 0, 2, 1} << QStringList{"A.JPG", "a.jpg"};
    QTest::newRow("upper-case jpeg thumbnail")
        << QStringList{"C.MP4", "C.MP4.JPEG"} << QStringList{"C.MP4"} << QStringList{"C.MP4"}
        << QList<int>{0, 1, 0, 0, 2, 1} << QStringList{"C.MP4", "C.MP4.JPEG"};
    QTest::newRow("a second thumbnail stands alone")
        << QStringList{"clip.mp4", "clip.mp4.jpg", "clip.mp4.jpeg"} << QStringList{"clip.mp4", "clip.mp4.jpeg"}
        << QStringList{"clip.mp4"} << QList<int>{0, 1, 1, 0, 3, 1}
        << QStringList{"clip.mp4", "clip.mp4.jpeg", "clip.mp4.jpg"};
    QTest::newRow("movies differing in case: one has the thumbnail")
        << QStringList{"CLIP.MP4", "clip.mp4", "clip.mp4.jpg"} << QStringList{"CLIP.MP4", "clip.mp4"}
        << QStringList{"clip.mp4"} << QList<int>{0, 1, 1, 0, 3, 1}
        << QStringList{"CLIP.MP4", "clip.mp4", "clip.mp4.jpg"};
    QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{} << QList<int>{0, 0, 0, 0, 0, 0}
                           << QStringList{};
}

void TestDoneUploadsModel::scan()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, paired);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, fileNames);
    QTemporaryDir dir;
    for (const QString &f : files)
        make(dir.path(), f);
    const DoneUploadsModel::ScanResult r = DoneUploadsModel::scan(dir.path(), std::numeric_limits<int>::max());
    QVERIFY(!r.failure);
    QCOMPARE(names(r.entries), entries);
    // A paired movie names its thumbnail as it really is, and that file is there.
    for (const DoneUploadEntry &e : r.entries) {
        QCOMPARE(e.hasPartner, !e.partnerName.isEmpty());
        if (e.hasPartner)
            QVERIFY2(files.contains(e.partnerName), qPrintable(e.partnerName));
    }
    QCOMPARE(names(r.entries, true), paired);
    const DoneUploadsBreakdown &b = r.breakdown;
    QCOMPARE((QList<int>{b.photos, b.moviePairs, b.unpaired, b.other, b.files, b.customers}), counts);
    QStringList found(r.names.begin(), r.names.end());
    found.sort();
    QCOMPARE(found, fileNames);
    QCOMPARE(r.total, int(r.entries.size()));
    // Everything was made just now.
    QCOMPARE(r.today, int(r.entries.size()));
}

void TestDoneUploadsModel::movieEntryAddsItsThumbnail()
{
    QTemporaryDir dir;
    make(dir.path(), "clip_1.mp4", 1000);
    QTest::qWait(20);
    make(dir.path(), "clip_1.mp4.jpg", 24);
    const auto r = DoneUploadsModel::scan(dir.path(), 10);
    QCOMPARE(r.entries.size(), 1);
    const DoneUploadEntry &e = r.entries.first();
    QCOMPARE(e.id, "clip_1.mp4");
    QVERIFY(e.kind == QN7ItemKind::movie);
    QCOMPARE(e.code, "clip");
    QCOMPARE(e.size, 1024);
    QVERIFY(e.hasPartner);
    // The later of the two: the thumbnail's.
    QCOMPARE(e.date, QFileInfo(dir.filePath("clip_1.mp4.jpg")).metadataChangeTime());
}

void TestDoneUploadsModel::limitKeepsTheNewest()
{
    QTemporaryDir dir;
    for (const char *n : {"a.jpg", "b.jpg", "c.jpg"}) {
        make(dir.path(), n);
        QTest::qWait(20);
    }
    const auto r = DoneUploadsModel::scan(dir.path(), 1);
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries.first().fileName, "c.jpg");
    QCOMPARE(r.total, 3);
    QCOMPARE(r.breakdown.photos, 3);
}

void TestDoneUploadsModel::failedScanKeepsWhatWasShown()
{
    QTemporaryDir dir;
    const QString done = dir.filePath("done");
    make(done, "a.jpg");
    make(done, "notes.txt");
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    QSignalSpy failed(&model, &DoneUploadsModel::scanFailed);
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QVERIFY(model.isLoaded() && model.lastScanSucceeded());
    QCOMPARE(model.rowCount(), 1);

    // A file where the folder was: the folder is there by name but cannot be read.
    QVERIFY(QDir().rename(done, dir.filePath("gone")));
    make(dir.path(), "done");
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().first().toBool(), false);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), done);
    QVERIFY(!model.lastScanSucceeded());
    QVERIFY(model.isLoaded());
    QCOMPARE(names(model.entries()), QStringList{"a.jpg"});
    QCOMPARE(model.totalCount(), 1);
    QCOMPARE(model.breakdown().files, 2);
    QCOMPARE(model.fileNames(), (QSet<QString>{"a.jpg", "notes.txt"}));

    // Back again, the next scan reads it.
    QVERIFY(QFile::remove(done));
    QVERIFY(QDir().rename(dir.filePath("gone"), done));
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QVERIFY(model.lastScanSucceeded());
}

// A done folder that is not there yet: loaded and empty, no failure; nothing read, so nothing
// may be pruned by it.
void TestDoneUploadsModel::missingFolderIsAnEmptyList()
{
    QTemporaryDir dir;
    const QString done = dir.filePath("doneUpload");
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    QSignalSpy failed(&model, &DoneUploadsModel::scanFailed);
    QSignalSpy loaded(&model, &DoneUploadsModel::isLoadedChanged);
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().first().toBool(), true);
    QVERIFY(model.isLoaded());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.totalCount(), 0);
    QVERIFY(!model.lastScanSucceeded());

    // Made by the first upload: the next scan reads it.
    make(done, "a.jpg");
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QVERIFY(model.lastScanSucceeded());
    QCOMPARE(names(model.entries()), QStringList{"a.jpg"});

    // Gone again (emptied and removed): the list empties with it.
    QVERIFY(QDir(done).removeRecursively());
    model.refresh(QUrl::fromLocalFile(done), 100, true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.fileNames().isEmpty());
    QCOMPARE(failed.size(), 0);
}

void TestDoneUploadsModel::unforcedRefreshesWaitForTheGap()
{
    QTemporaryDir dir;
    make(dir.filePath("one"), "a.jpg");
    make(dir.filePath("two"), "b.jpg");
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    model.refresh(QUrl::fromLocalFile(dir.filePath("one")), 100, false);
    QCOMPARE(model.scanCount(), 1); // the first one starts at once
    QVERIFY(finished.wait(10000));
    QElapsedTimer sinceEnd;
    sinceEnd.start();

    QTest::qWait(300);
    model.refresh(QUrl::fromLocalFile(dir.filePath("one")), 100, false);
    model.refresh(QUrl::fromLocalFile(dir.filePath("two")), 5, false);
    QCOMPARE(model.scanCount(), 1);
    QVERIFY(model.isWaiting());
    QCOMPARE(model.pending(), std::optional(DoneUploadsModel::Request{QUrl::fromLocalFile(dir.filePath("two")), 5}));
    QTRY_COMPARE_WITH_TIMEOUT(model.scanCount(), 2, 10000);
    QVERIFY2(sinceEnd.elapsed() >= DoneUploadsModel::minimumScanGapMs * 9 / 10,
             qPrintable(QString::number(sinceEnd.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(names(model.entries()), QStringList{"b.jpg"});
    QTest::qWait(200);
    QCOMPARE(model.scanCount(), 2);
}

void TestDoneUploadsModel::forcedRefreshDuringAScanMakesOneFollowUp()
{
    QTemporaryDir dir;
    make(dir.path(), "a.jpg");
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    model.refresh(folder, 100, true);
    QVERIFY(model.isScanning());
    model.refresh(folder, 100, true);
    model.refresh(folder, 100, true);
    QCOMPARE(model.scanCount(), 1);
    QVERIFY(finished.wait(10000));
    // The requests made meanwhile cost one follow-up, two seconds after the end.
    QVERIFY(model.isWaiting());
    QCOMPARE(model.scanCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QTest::qWait(200);
    QCOMPARE(model.scanCount(), 2);
    QVERIFY(!model.isWaiting());
}

QTEST_GUILESS_MAIN(TestDoneUploadsModel)
#include "tst_DoneUploadsModel.moc"

void TestDoneUploadsModel::movedFilesArePlacedAsAScanLists_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("placed");

    const int all = std::numeric_limits<int>::max();
    QTest::newRow("photo") << QStringList{"a.jpg"} << QStringList{"b.jpg"} << all << true;
    QTest::newRow("into an empty folder") << QStringList{} << QStringList{"b.jpg"} << all << true;
    QTest::newRow("movie with its thumbnail")
        << QStringList{"a.jpg", "other.mp4"} << QStringList{"clip.mp4", "clip.mp4.jpg"} << all << true;
    QTest::newRow("lone thumbnail") << QStringList{"a.jpg"} << QStringList{"x.mov.jpeg"} << all << true;
    QTest::newRow("other file") << QStringList{"a.jpg"} << QStringList{"notes.txt"} << all << true;
    QTest::newRow("newest pushes the oldest out") << QStringList{"a.jpg", "b.jpg"} << QStringList{"c.jpg"} << 2 << true;
    QTest::newRow("hidden file is no entry") << QStringList{"a.jpg"} << QStringList{".part"} << all << true;
    QTest::newRow("name listed already") << QStringList{"a.jpg"} << QStringList{"a.jpg"} << all << false;
    QTest::newRow("thumbnail whose movie is there")
        << QStringList{"CLIP.MP4"} << QStringList{"clip.mp4.JPEG"} << all << false;
}

void TestDoneUploadsModel::movedFilesArePlacedAsAScanLists()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, moved);
    QFETCH(int, limit);
    QFETCH(bool, placed);
    QTemporaryDir dir;
    for (const QString &name : before)
        make(dir.path(), name);
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    model.refresh(QUrl::fromLocalFile(dir.path()), limit, true);
    QVERIFY(finished.wait(10000));
    // Ten milliseconds on: the moved files are the newest, as an upload's are.
    QTest::qWait(10);
    QStringList paths;
    for (const QString &name : moved) {
        make(dir.path(), name, 7);
        paths << dir.filePath(name);
    }
    const int scans = model.scanCount();
    model.addMoved(paths);
    QCOMPARE(model.scanCount(), scans);
    QCOMPARE(model.isWaiting() || model.isScanning(), !placed);
    if (!placed)
        return;

    const QList<DoneUploadEntry> entries = model.entries();
    const DoneUploadsBreakdown counts = model.breakdown();
    const QSet<QString> fileNames = model.fileNames();
    const int total = model.totalCount(), today = model.todayCount();
    model.refresh(QUrl::fromLocalFile(dir.path()), limit, true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(model.entries(), entries);
    QCOMPARE(model.breakdown(), counts);
    QCOMPARE(model.fileNames(), fileNames);
    QCOMPARE(model.totalCount(), total);
    QCOMPARE(model.todayCount(), today);
}

void TestDoneUploadsModel::filesMovedDuringAScanJoinItsResult()
{
    QTemporaryDir dir;
    for (int i = 0; i < 3000; ++i)
        make(dir.path(), QStringLiteral("p%1.jpg").arg(i));
    DoneUploadsModel model;
    QSignalSpy finished(&model, &DoneUploadsModel::scanFinished);
    model.refresh(QUrl::fromLocalFile(dir.path()), 100, true);
    QVERIFY(finished.wait(10000));
    // A forced scan runs; the file moved in meanwhile is there whether the scan saw it or not.
    model.refresh(QUrl::fromLocalFile(dir.path()), 100, true);
    QVERIFY(model.isScanning());
    make(dir.path(), "new.jpg");
    model.addMoved({dir.filePath("new.jpg")});
    QVERIFY(finished.wait(10000));
    QCOMPARE(model.entries().first().fileName, "new.jpg");
    QCOMPARE(model.totalCount(), 3001);
    QVERIFY(model.fileNames().contains("new.jpg"));
}
