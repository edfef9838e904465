// The done recorder against a real queue that uploads to a server on 127.0.0.1: the key of each
// record, the destination a record names when the settings change under an upload, the revision,
// and a recorder without an index.

#include "QN7DoneRecorder.h"
#include "QN7UploadQueue.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestFiles::write;

// Each test builds its own Fixture, so no state passes between tests. The order of the members
// matters: dir must come first because up and done are initialised from it, and because members
// are destroyed in reverse order, the folder outlives everything that works in it.
struct Fixture {
    QTemporaryDir dir;
    TestHttpServer server;
    QString up = dir.filePath("up");
    QString done = dir.filePath("done");
    std::shared_ptr<QN7DoneIndex> index;
    std::unique_ptr<QN7UploadQueue> queue;
    std::unique_ptr<QN7DoneRecorder> recorder;

    explicit Fixture(bool withIndex = true)
    {
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
        QDir().mkpath(up);
        QDir().mkpath(done);
        // With false the pointer stays null and goes to the recorder as it is; that is the case
        // withoutAnIndexNothingIsRecorded covers.
        if (withIndex)
            index = std::make_shared<QN7DoneIndex>(QUrl::fromLocalFile(dir.filePath("index.json")));
        queue = std::make_unique<QN7UploadQueue>(TestQueue::localConfig(server.url(), up, done));
        recorder = std::make_unique<QN7DoneRecorder>(queue.get(), index, "qn7");
    }
    ~Fixture()
    {
        // The recorder was built on the raw pointer from queue.get(), so it has to go while the
        // queue still exists.
        recorder.reset();
        queue.reset();
    }
    // Counts files, not jobs: a photo and a movie with its thumbnail need waitDone(3). The count
    // must match exactly and the queue must be idle as well; otherwise the wait, which keeps
    // events running, gives false after 20 seconds.
    bool waitDone(int count)
    {
        return QTest::qWaitFor([&] { return queue->recentlyDone().size() == count && queue->isIdle(); }, 20000);
    }
};

} // namespace

class TestQN7DoneRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsEachFileUnderItsPlaceInTheDoneFolder_data();
    void recordsEachFileUnderItsPlaceInTheDoneFolder();
    void recordNamesTheDestinationItWasSentTo();
    void withoutAnIndexNothingIsRecorded();
    void eachJobIsHandedOnOnceWithItsRecordsMade_data();
    void eachJobIsHandedOnOnceWithItsRecordsMade();
};

// A key is the path relative to the done folder, subfolder included, so 2024/b.jpg is not cut down
// to b.jpg. A thumbnail gets a record of its own beside its movie's.
void TestQN7DoneRecorder::recordsEachFileUnderItsPlaceInTheDoneFolder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("photo") << QStringList{"a.jpg"} << QStringList{"a.jpg"};
    QTest::newRow("photo in a subfolder") << QStringList{"2024/b.jpg"} << QStringList{"2024/b.jpg"};
    QTest::newRow("movie with its thumbnail")
        << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4", "clip.mp4.jpg"};
}

void TestQN7DoneRecorder::recordsEachFileUnderItsPlaceInTheDoneFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, keys);
    Fixture f;
    // The index is not ready straight after construction, so the test lets it load before any
    // upload can produce a record.
    QVERIFY(QTest::qWaitFor([&] { return f.index->isLoaded(); }, 10000));
    // The spy is set before the queue runs, so it sees each raise from the first on and can be
    // compared with revision() below.
    QSignalSpy revisions(f.recorder.get(), &QN7DoneRecorder::revisionChanged);
    for (const QString &name : files)
        write(f.up + "/" + name);
    f.queue->setRunning(true);
    f.queue->kick();
    QVERIFY(f.waitDone(int(files.size())));
    // The records may appear a little after the queue reports its files done, hence the polling
    // instead of a plain compare.
    QTRY_COMPARE_WITH_TIMEOUT(f.index->records().size(), keys.size(), 10000);
    for (const QString &key : keys) {
        const auto record = f.index->record(key);
        QVERIFY2(record, qPrintable(key));
        QCOMPARE(record->setID, "qn7");
        QCOMPARE(record->label(), "acc / loc");
        QVERIFY(record->uploadedAt.secsTo(QDateTime::currentDateTimeUtc()) < 60);
        // Times are kept in whole seconds, so the millisecond part has to be zero.
        QCOMPARE(record->uploadedAt.time().msec(), 0);
    }
    // One signal goes with each step of the revision, which starts at 0.
    QCOMPARE(f.recorder->revision(), revisions.size());
    QVERIFY(f.recorder->revision() >= 1);
    QCOMPARE(f.recorder->lastRecordedID(), std::optional(f.queue->recentlyDone().first().id));

    // A run with nothing new records nothing and raises nothing.
    const int before = f.recorder->revision();
    f.recorder->record();
    QCOMPARE(f.recorder->revision(), before);
}

void TestQN7DoneRecorder::recordNamesTheDestinationItWasSentTo()
{
    Fixture f;
    QVERIFY(QTest::qWaitFor([&] { return f.index->isLoaded(); }, 10000));
    write(f.up + "/a.jpg");
    // Answers are held before the queue starts, so the upload can't finish before the settings
    // change.
    f.server.setHoldAnswers(true);
    f.queue->setRunning(true);
    f.queue->kick();
    // One held answer proves the request has reached the server, so the config set below comes
    // after the photo was sent.
    QVERIFY(QTest::qWaitFor([&] { return f.server.heldCount() == 1; }, 20000));
    // The account changes while the photo is on its way: it was sent for the old one.
    QN7UploadConfig changed = f.queue->config();
    changed.account = "other";
    changed.locationID = "L2";
    f.queue->setConfig(changed);
    // Holding is switched off before the release, so a later request would be answered at once
    // instead of being held again.
    f.server.setHoldAnswers(false);
    f.server.releaseHeld();
    QVERIFY(f.waitDone(1));
    QTRY_VERIFY_WITH_TIMEOUT(f.index->record("a.jpg").has_value(), 10000);
    QCOMPARE(f.index->record("a.jpg")->label(), "acc / loc");
}

void TestQN7DoneRecorder::withoutAnIndexNothingIsRecorded()
{
    Fixture f(false);
    QSignalSpy revisions(f.recorder.get(), &QN7DoneRecorder::revisionChanged);
    write(f.up + "/a.jpg");
    f.queue->setRunning(true);
    f.queue->kick();
    QVERIFY(f.waitDone(1));
    // Gives a late signal time to arrive before the counts are compared with zero; record() is
    // then also called directly, to show that an explicit call changes nothing either.
    QTest::qWait(100);
    f.recorder->record();
    QCOMPARE(revisions.size(), 0);
    QCOMPARE(f.recorder->revision(), 0);
    QVERIFY(!f.recorder->lastRecordedID());
}

void TestQN7DoneRecorder::eachJobIsHandedOnOnceWithItsRecordsMade_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::newRow("with an index") << true;
    QTest::newRow("without one") << false;
}

void TestQN7DoneRecorder::eachJobIsHandedOnOnceWithItsRecordsMade()
{
    // The done list follows recorded(): each job once, its files' records already there.
    QFETCH(bool, withIndex);
    Fixture f(withIndex);
    if (withIndex)
        QVERIFY(QTest::qWaitFor([&] { return f.index->isLoaded(); }, 10000));
    // One inner list per recorded() signal, so its size is the number of jobs handed on and each
    // inner list holds the files of one job.
    QList<QStringList> handed;
    int recordedWhenHanded = 0;
    // The index is asked inside the slot, so recordedWhenHanded counts just the records that exist
    // at the moment of the signal, not those that might follow.
    connect(f.recorder.get(), &QN7DoneRecorder::recorded, this, [&](const QList<QN7UploadItem> &rows) {
        QStringList names;
        for (const QN7UploadItem &row : rows) {
            names << QFileInfo(row.id).fileName();
            // All files here lie at the top of the done folder, so the bare file name is also the
            // key. Without an index the test of the pointer stops the lookup and adds 0.
            recordedWhenHanded += f.index && f.index->record(names.last()) ? 1 : 0;
        }
        handed << names;
    });
    write(f.up + "/a.jpg");
    write(f.up + "/clip.mp4", "m");
    write(f.up + "/clip.mp4.jpg", "t");
    f.queue->setRunning(true);
    f.queue->kick();
    QVERIFY(f.waitDone(3));
    QTest::qWait(100);
    // Three files make two jobs, since the movie and its thumbnail go together.
    QCOMPARE(handed.size(), 2);
    // The order in which the two jobs end is not part of the test, so the lists are sorted. The
    // order inside a job is kept: the movie comes before its thumbnail.
    std::sort(handed.begin(), handed.end());
    QCOMPARE(handed, (QList<QStringList>{{"a.jpg"}, {"clip.mp4", "clip.mp4.jpg"}}));
    QCOMPARE(recordedWhenHanded, withIndex ? 3 : 0);
    // The revision goes up once per job, not once per file: 2 for the three records.
    if (withIndex)
        QCOMPARE(f.recorder->revision(), 2);
}

QTEST_GUILESS_MAIN(TestQN7DoneRecorder)
#include "tst_QN7DoneRecorder.moc"
