// The station's done list and done records with a temporary HOME and a real HTTP server on
// 127.0.0.1: what uploads record, what a restart does with a broken index, and what a failed
// scan of the done folder leaves alone.

#include "PlatformPaths.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "QN7UploadStation_p.h"
#include "SettingsStore.h"
#include "StationFixture.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace {

using TestFiles::write;

using TestFiles::read;

struct Fixture : StationFixture {
    std::shared_ptr<QN7DoneIndex> index;
    // The index where the application keeps it: in the data folder under the temporary HOME.
    QString indexPath = QN7DoneIndex::defaultFileURL("qn7").toLocalFile();

    Fixture()
    {
        // The data folder is shared by the test functions of this run.
        QDir(PlatformPaths::dataFolder()).removeRecursively();
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        useLocalService();
        setAccount("acctA", "LOC1");
        QDir().mkpath(done);
    }
    ~Fixture() { stop(); }

    void setAccount(const QString &account, const QString &location)
    {
        store.setValue(key("Account"), account);
        store.setValue(key("LocationID"), location);
    }
    // Starts the application's part: one index per set, handed to the station.
    QN7UploadStation &start()
    {
        stop();
        index = std::make_shared<QN7DoneIndex>(QUrl::fromLocalFile(indexPath), logger());
        station = std::make_unique<QN7UploadStation>(prefs(), "qn7", index, false, logger());
        return *station;
    }
    void stop()
    {
        station.reset();
        index.reset();
    }
    bool waitLoaded()
    {
        return QTest::qWaitFor([&] { return station->done()->isLoaded(); }, 10000);
    }
};

} // namespace

class TestQN7StationDone : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uploadsRecordTheAccountTheyWereSentWith();
    void rescanMovesAHeldPhotoWithoutSendingItAgain();
    void restartWithABrokenIndexStartsEmpty();
    void failedScanKeepsEntriesAndIndex();
    void withoutAnIndexNothingIsRecorded();
    void accountOptionsJoinTheRecordsLabels();
    void uploadsJoinTheDoneListWithoutAScan();
    void ownMovesHaveNoFolderReadAgain();
};

void TestQN7StationDone::uploadsRecordTheAccountTheyWereSentWith()
{
    Fixture f;
    QN7UploadStation &s = f.start();
    QVERIFY(f.waitLoaded());
    QSignalSpy revisions(&s, &QN7UploadStation::doneIndexRevisionChanged);
    QSignalSpy saved(f.index.get(), &QN7DoneIndex::saved);
    write(f.up + "/a.jpg");
    write(f.up + "/2024/b.jpg");
    f.server.setHoldAnswers(true);
    s.setRunning(true);
    QVERIFY(QTest::qWaitFor([&] { return f.server.heldCount() == 2; }, 20000));

    // The account changes while both are on their way: they were sent for the old one.
    f.setAccount("acctB", "LOC2");
    s.applySettings();
    QCOMPARE(s.queue()->config().account, "acctB");
    f.server.setHoldAnswers(false);
    f.server.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return f.index->records().size() == 2; }, 20000));
    QCOMPARE(f.index->record("a.jpg")->label(), "acctA / LOC1");
    QCOMPARE(f.index->record("2024/b.jpg")->label(), "acctA / LOC1");
    QCOMPARE(f.index->record("a.jpg")->setID, "qn7");
    QVERIFY(f.index->record("a.jpg")->uploadedAt.secsTo(QDateTime::currentDateTimeUtc()) < 60);
    QVERIFY(s.doneIndexRevision() >= 1);
    QCOMPARE(s.doneIndexRevision(), revisions.size());
    QCOMPARE(QN7UploadStationPrivate::get(&s)->lastRecordedDoneID(),
             std::optional(s.queue()->recentlyDone().first().id));

    // Sent again under the new account and stored under the same done name: the record follows.
    s.setDoneCollision(QN7DoneCollision::replace);
    write(f.up + "/a.jpg", "again");
    QVERIFY(QTest::qWaitFor([&] { return f.index->record("a.jpg")->account == "acctB"; }, 20000));
    QCOMPARE(f.index->record("a.jpg")->label(), "acctB / LOC2");

    // The done list shows a.jpg with its record's label.
    s.refresh();
    QVERIFY(QTest::qWaitFor(
        [&] { return !s.done()->entries().isEmpty() && s.done()->entries().first().fileName == "a.jpg"; }, 10000));
    QCOMPARE(s.doneRecord(s.done()->entries().first())->label(), "acctB / LOC2");
    // The 2024 subfolder is not listed, but its record stays while it is young.
    QCOMPARE(s.done()->entries().size(), 1);
    QVERIFY(f.index->record("2024/b.jpg"));

    // Written once the changes have settled.
    QVERIFY(QTest::qWaitFor([&] { return !f.index->saveScheduled() && !f.index->isWriting(); }, 5000));
    QVERIFY(!saved.isEmpty());
    const auto onDisk = QN7DoneIndex::decode(read(f.indexPath));
    QVERIFY(onDisk);
    QCOMPARE(onDisk->value("a.jpg").account, "acctB");
    QCOMPARE(onDisk->value("2024/b.jpg").account, "acctA");
}

// doneUpload/2024 is a file: the photo the service took is held. Rescan before the mend tries the
// move and holds it again; Rescan after it moves the photo. The service receives it once, and its
// record names the account and the time it was sent with, not those of the Rescan.
void TestQN7StationDone::rescanMovesAHeldPhotoWithoutSendingItAgain()
{
    Fixture f;
    QN7UploadStation &s = f.start();
    QVERIFY(f.waitLoaded());
    write(f.done + "/2024", "a file where the subfolder should be");
    write(f.up + "/2024/Sub.jpg", "photo");
    s.setRunning(true);
    const auto failures = [&f] { return f.lines.filter("QN7 move-to-done FAILED Sub.jpg").size(); };
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 1, 20000);
    const QDateTime answeredBy = QDateTime::currentDateTimeUtc();
    QVERIFY2(f.lines.filter("QN7 move-to-done FAILED Sub.jpg").first().endsWith(", held (not sent again)"),
             qPrintable(f.lines.join('\n')));
    QCOMPARE(f.server.requestCount(), 1);

    f.setAccount("acctB", "LOC2");
    s.applySettings();
    s.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 2, 20000);
    QCOMPARE(f.server.requestCount(), 1);

    // A record made at the Rescan would carry a later second than the answer.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > answeredBy.toSecsSinceEpoch(), 5000);
    QVERIFY(QFile::remove(f.done + "/2024"));
    s.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(f.index->record("2024/Sub.jpg").has_value(), 20000);
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(read(f.done + "/2024/Sub.jpg"), "photo");
    QCOMPARE(f.index->record("2024/Sub.jpg")->label(), "acctA / LOC1");
    QVERIFY(f.index->record("2024/Sub.jpg")->uploadedAt.toSecsSinceEpoch() <= answeredBy.toSecsSinceEpoch());
}

void TestQN7StationDone::restartWithABrokenIndexStartsEmpty()
{
    Fixture f;
    QN7UploadStation &s = f.start();
    write(f.up + "/a.jpg");
    s.setRunning(true);
    QVERIFY(QTest::qWaitFor([&] { return f.index->record("a.jpg").has_value(); }, 20000));
    // Quitting at once still writes the record.
    f.stop();
    QByteArray bytes = read(f.indexPath);
    QVERIFY(QN7DoneIndex::decode(bytes)->contains("a.jpg"));

    bytes.chop(3);
    write(f.indexPath, bytes);
    f.lines.clear();
    QN7UploadStation &again = f.start();
    QVERIFY(f.index->records().isEmpty());
    QVERIFY(!f.index->setAsidePath().isEmpty());
    QVERIFY(f.index->setAsidePath().startsWith(f.indexPath + ".broken-"));
    QCOMPARE(read(f.index->setAsidePath()), bytes);
    QCOMPARE(f.lines.filter(QRegularExpression("^error Done index .* moved aside to ")).size(), 1);

    // New records go to a new file; the broken one stays as it was.
    write(f.up + "/c.jpg");
    again.queue()->kick();
    QVERIFY(QTest::qWaitFor([&] { return f.index->record("c.jpg").has_value(); }, 20000));
    f.stop();
    QCOMPARE(QN7DoneIndex::decode(read(f.indexPath))->keys(), QStringList{"c.jpg"});
    QCOMPARE(read(QDir(QFileInfo(f.indexPath).path()).entryInfoList({"*.broken-*"}).first().filePath()), bytes);
}

void TestQN7StationDone::failedScanKeepsEntriesAndIndex()
{
    Fixture f;
    write(f.done + "/a.jpg");
    // Both records are an hour old: only a scan that shows their files gone may drop them.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QN7DoneIndex seed(QUrl::fromLocalFile(f.indexPath));
        seed.setRecord({"qn7", "acctA", "LOC1", old}, "a.jpg");
        seed.setRecord({"qn7", "acctA", "LOC1", old}, "gone.jpg");
    }
    const QByteArray seeded = read(f.indexPath);

    // Start-up prunes nothing: its refresh comes before the first scan has finished.
    QN7UploadStation &s = f.start();
    QVERIFY(!s.done()->isLoaded());
    QCOMPARE(f.index->records().size(), 2);
    QVERIFY(!f.index->saveScheduled());
    QVERIFY(f.waitLoaded());
    QCOMPARE(read(f.indexPath), seeded);

    // The first refresh after it prunes by what that scan found.
    QSignalSpy finished(s.done(), &DoneUploadsModel::scanFinished);
    s.refresh();
    QCOMPARE(f.index->records().keys(), QStringList{"a.jpg"});
    QVERIFY(finished.wait(10000));

    // The done folder cannot be read (a file stands in its place): the scan fails, and neither
    // the list nor the index forget a.jpg. The cause is logged once, not at every refresh.
    QVERIFY(QDir().rename(f.done, f.dir.filePath("elsewhere")));
    write(f.done);
    for (int i = 0; i < 3; ++i) {
        s.refresh();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().first().toBool(), false);
    }
    QCOMPARE(s.done()->entries().size(), 1);
    QCOMPARE(s.done()->entries().first().fileName, "a.jpg");
    QCOMPARE(s.done()->totalCount(), 1);
    QCOMPARE(f.index->records().keys(), QStringList{"a.jpg"});
    QCOMPARE(f.lines.filter("error Can't read the done folder " + f.done + " — ").size(), 1);

    // Gone altogether: an empty list, no error, and still nothing pruned.
    QVERIFY(QFile::remove(f.done));
    s.refresh();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(s.done()->entries().size(), 0);
    s.refresh();
    QVERIFY(finished.wait(10000));
    QCOMPARE(f.index->records().keys(), QStringList{"a.jpg"});
    QCOMPARE(f.lines.filter("error Can't read the done folder").size(), 1);
}

void TestQN7StationDone::withoutAnIndexNothingIsRecorded()
{
    Fixture f;
    QN7UploadStation s(QN7UploadPrefs::forSet("qn7", &f.store), "qn7", false, f.logger());
    QVERIFY(!s.doneIndex());
    write(f.up + "/a.jpg");
    s.setRunning(true);
    QVERIFY(QTest::qWaitFor([&] { return !s.queue()->recentlyDone().isEmpty(); }, 20000));
    QTest::qWait(100);
    QCOMPARE(s.doneIndexRevision(), 0);
    QVERIFY(!QN7UploadStationPrivate::get(&s)->lastRecordedDoneID());
    QVERIFY(!QFile::exists(f.indexPath));
    s.refresh();
    QVERIFY(QTest::qWaitFor([&] { return s.done()->entries().size() == 1; }, 10000));
    QVERIFY(!s.doneRecord(s.done()->entries().first()));
}

void TestQN7StationDone::accountOptionsJoinTheRecordsLabels()
{
    Fixture f;
    f.setAccount("c", "Z");
    QN7UploadStation &s = f.start();
    QCOMPARE(s.accountOptions(), QStringList{"c / Z"});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    f.index->setRecord({"qn7", "b", "X", now}, "1.jpg");
    f.index->setRecord({"qn7", "a", "Y", now}, "2.jpg");
    f.index->setRecord({"qn7", "c", "Z", now}, "3.jpg");
    QCOMPARE(s.accountOptions(), (QStringList{"a / Y", "b / X", "c / Z"}));
}

QTEST_GUILESS_MAIN(TestQN7StationDone)
#include "tst_QN7StationDone.moc"

void TestQN7StationDone::uploadsJoinTheDoneListWithoutAScan()
{
    Fixture f;
    write(f.done + "/old.jpg");
    QN7UploadStation &s = f.start();
    QVERIFY(f.waitLoaded());
    DoneUploadsModel *done = s.done();
    QCOMPARE(done->entries().size(), 1);

    // Each row as it is inserted, with the number of scans begun by then.
    QList<std::pair<QString, int>> inserted;
    connect(done, &QAbstractItemModel::rowsInserted, done, [&](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            inserted << std::pair(done->entries().at(row).fileName, done->scanCount());
    });
    const int scansBefore = done->scanCount();
    write(f.up + "/new.jpg", QByteArray(1000, 'x'));
    write(f.up + "/clip.mp4", QByteArray(3000, 'm'));
    write(f.up + "/clip.mp4.jpg", QByteArray(200, 't'));
    s.setRunning(true);
    QVERIFY(QTest::qWaitFor([&] { return done->entries().size() == 3; }, 20000));
    // The upload's own files came as rows of their own, placed without reading the folder.
    QCOMPARE(inserted.size(), 2);
    for (const auto &[name, scans] : inserted)
        QCOMPARE(scans, scansBefore);
    QCOMPARE(done->movedCount(), 3);
    const DoneUploadEntry *movie = nullptr;
    for (const DoneUploadEntry &e : done->entries())
        if (e.fileName == "clip.mp4")
            movie = &e;
    QVERIFY(movie);
    QVERIFY(movie->hasPartner);
    QCOMPARE(movie->partnerName, "clip.mp4.jpg");
    QCOMPARE(movie->size, 3200);
    QCOMPARE(done->totalCount(), 3);
    QCOMPARE(done->todayCount(), 3);
    QCOMPARE(done->breakdown().photos, 2);
    QCOMPARE(done->breakdown().moviePairs, 1);
    QCOMPARE(done->breakdown().files, 4);
    QVERIFY(done->fileNames().contains("clip.mp4.jpg"));

    // A scan of the folder finds the list exactly as the rows were placed.
    const QList<DoneUploadEntry> placed = done->entries();
    const DoneUploadsBreakdown counts = done->breakdown();
    QSignalSpy reset(done, &QAbstractItemModel::modelReset);
    QSignalSpy removed(done, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(done, &QAbstractItemModel::dataChanged);
    QSignalSpy finished(done, &DoneUploadsModel::scanFinished);
    inserted.clear();
    s.refreshDone(true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(done->entries(), placed);
    QCOMPARE(done->breakdown(), counts);
    QCOMPARE(done->totalCount(), 3);
    QVERIFY(inserted.isEmpty() && removed.isEmpty() && changed.isEmpty() && reset.isEmpty());

    // Changes made by hand still show: the folder watch has the folder read again.
    write(f.done + "/byhand.jpg");
    QVERIFY(QTest::qWaitFor(
        [&] { return !done->entries().isEmpty() && done->entries().first().fileName == "byhand.jpg"; }, 10000));
    QVERIFY(QFile::remove(f.done + "/new.jpg"));
    QVERIFY(QTest::qWaitFor([&] { return !done->fileNames().contains("new.jpg"); }, 10000));
    QStringList names;
    for (const DoneUploadEntry &e : done->entries())
        names << e.fileName;
    QCOMPARE(names, (QStringList{"byhand.jpg", "clip.mp4", "old.jpg"}));
    QCOMPARE(done->totalCount(), 3);
}

void TestQN7StationDone::ownMovesHaveNoFolderReadAgain()
{
    Fixture f;
    QN7UploadStation &s = f.start();
    QVERIFY(f.waitLoaded());
    DoneUploadsModel *done = s.done();
    const int scansBefore = done->scanCount();
    write(f.up + "/a.jpg");
    write(f.up + "/b.jpg");
    write(f.up + "/clip.mp4", QByteArray(3000, 'm'));
    write(f.up + "/clip.mp4.jpg", QByteArray(200, 't'));
    s.setRunning(true);
    QVERIFY(QTest::qWaitFor([&] { return done->entries().size() == 3 && s.queue()->isIdle(); }, 20000));
    // Paused, the queue lists the upload folder only when asked: by its watch.
    s.setRunning(false);
    QTest::qWait(50);
    QSignalSpy passes(s.queue(), &QN7UploadQueue::idle);
    // Both watches report the moves a quiet time later: the station knows them as its own.
    QTest::qWait(int(QN7UploadStationPrivate::watchDebounceSeconds * 1000) + 1500);
    QCOMPARE(done->scanCount(), scansBefore);
    QCOMPARE(passes.size(), 0);

    // A change made outside is read, in either folder.
    write(f.done + "/byhand.jpg");
    QVERIFY(QTest::qWaitFor([&] { return done->fileNames().contains("byhand.jpg"); }, 10000));
    QVERIFY(done->scanCount() > scansBefore);
    write(f.up + "/new.jpg");
    QVERIFY(passes.wait(10000));
}
