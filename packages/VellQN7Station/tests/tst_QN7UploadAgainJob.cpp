// Upload Again as a job of its own, against a real queue's import (the queue paused, so nothing
// is sent): which entries go back, which done copies are deleted and which stay, and the ends
// where nothing is imported.

#include "QN7ImportError.h"
#include "QN7UploadAgainJob.h"
#include "QN7UploadQueue.h"
#include "TestFiles.h"
#include "TestQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using TestFiles::write;
using Result = QN7UploadAgainJob::Result;
using Outcome = QN7UploadAgainJob::Result::Outcome;

// Returns the plain files of a folder in name order, without subfolders. An empty folder and a
// missing one both give an empty list, and expected lists compared with it must be sorted by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Holds the two folders, the queue and what a test steers or observes. `dir` is declared first
// because `up` and `done` are built from it; as members go in reverse order, the queue is
// destroyed before its folders are removed.
struct Fixture {
    QTemporaryDir dir;
    QString up = dir.filePath("up");
    QString done = dir.filePath("done");
    std::unique_ptr<QN7UploadQueue> queue;
    QStringList lines; // "<level> <text>"
    // The job asks for this through a callback, so it sees the value at the moment it asks, not
    // the one at construction.
    bool importRunning = false;
    // Runs just before the import starts.
    std::function<void()> beforeImport;

    // `upFolder` replaces only the folder the queue is configured with; `up` is created in either
    // case. That lets a test give the queue an import folder that cannot exist while the done
    // folder stays usable.
    explicit Fixture(QN7ImportCollision policy = QN7ImportCollision::duplicate, const QString &upFolder = {})
    {
        QDir().mkpath(up);
        QDir().mkpath(done);
        QN7UploadConfig config =
            TestQueue::localConfig(QUrl("http://127.0.0.1:9"), upFolder.isEmpty() ? up : upFolder, done);
        config.importCollision = policy;
        queue = std::make_unique<QN7UploadQueue>(config);
    }

    // Runs one job over names relative to the done folder and waits for its result. It returns
    // nullopt when nothing arrives within 20 seconds, so callers check the optional before they
    // read it. `afterStart` runs once start() has returned and before the wait begins, which is
    // where a test can cancel.
    std::optional<Result> run(const QStringList &chosen,
                              const std::function<void(QN7UploadAgainJob &)> &afterStart = {})
    {
        QStringList paths;
        for (const QString &name : chosen)
            paths << done + "/" + name;
        std::optional<Result> result;
        auto *job = new QN7UploadAgainJob(
            paths, queue->config().movieExtensions, [this] { return importRunning; },
            [this](const QList<QUrl> &files) {
                // The hook sits in the import callback itself, so it runs only if the job gets as
                // far as importing. Tests use it to change the done folder at that point or to
                // prove that the import was not asked for.
                if (beforeImport)
                    beforeImport();
                return queue->importFiles(files);
            },
            [this](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; });
        // Connected before start(), so a result given during start() is caught as well.
        QObject::connect(job, &QN7UploadAgainJob::finished, [&result](const Result &r) { result = r; });
        job->start();
        if (afterStart)
            afterStart(*job);
        // The wait keeps the event loop turning, which the job may need to deliver its result. A
        // result that is already there ends it at once.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
            qWarning("the job did not finish");
        return result;
    }
};

} // namespace

class TestQN7UploadAgainJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void putsCompleteEntriesBack_data();
    void putsCompleteEntriesBack();
    void nothingComplete_data();
    void nothingComplete();
    void doneCopyOfAFileNotBackStays();
    void newerUploadUnderTheSameNameStays();
    void importThatThrowsKeepsEveryDoneCopy();
    void noImportWhileAnotherRunsOrAfterACancel_data();
    void noImportWhileAnotherRunsOrAfterACancel();
};

// `chosen` names an entry by its main file, so a movie is chosen without naming its thumbnail.
// `missing` counts chosen entries that are not complete, and `leftInDone` is in name order because
// it is compared with filesIn().
void TestQN7UploadAgainJob::putsCompleteEntriesBack_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("completeNames");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QStringList>("leftInDone");
    QTest::addColumn<QString>("line");

    QTest::newRow("photo") << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg"} << QStringList{"a.jpg"} << 0
                           << QStringList{"b.jpg"} << "info Upload Again: a.jpg";
    // One chosen name moves two files, and the log line joins both with a plus sign.
    QTest::newRow("movie with its thumbnail")
        << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4"} << QStringList{"clip.mp4"} << 0
        << QStringList{} << "info Upload Again: clip.mp4 + clip.mp4.jpg";
    // Three are chosen: lone.mov has no lone.mov.jpg and gone.jpg is not on disk, which makes 2
    // missing. The complete a.jpg still goes back, and lone.mov is left where it was.
    QTest::newRow("a movie without its thumbnail and a gone photo are missing")
        << QStringList{"lone.mov", "a.jpg"} << QStringList{"lone.mov", "gone.jpg", "a.jpg"} << QStringList{"a.jpg"} << 2
        << QStringList{"lone.mov"} << "info Upload Again: a.jpg";
}

// Each file holds its own name as content, so a mix-up between files would show when the upload
// folder is read back.
void TestQN7UploadAgainJob::putsCompleteEntriesBack()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, completeNames);
    QFETCH(int, missing);
    QFETCH(QStringList, leftInDone);
    QFETCH(QString, line);
    Fixture f;
    for (const QString &name : present)
        write(f.done + "/" + name, name.toUtf8());

    const auto result = f.run(chosen);
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::uploaded);
    QCOMPARE(result->chosen, chosen.size());
    QCOMPARE(result->completeNames, completeNames);
    QCOMPARE(result->missing, missing);
    // Counts entries, not files: clip.mp4 with its thumbnail is 1 here although two files went
    // back.
    QCOMPARE(result->entriesBack, completeNames.size());
    QVERIFY(result->failures.isEmpty());
    QVERIFY(result->keptNewer.isEmpty());
    // The done copies are already deleted when the job reports its result; there is no further
    // wait before this check.
    QCOMPARE(filesIn(f.done), leftInDone);
    // What went back is in the upload folder with its own bytes.
    QStringList back;
    // What should be back is everything present that is not expected to stay. For the movie row
    // nothing stays, so both clip.mp4 and clip.mp4.jpg are expected.
    for (const QString &name : present)
        if (!leftInDone.contains(name))
            back << name;
    back.sort();
    QCOMPARE(filesIn(f.up), back);
    for (const QString &name : back)
        QCOMPARE(TestFiles::read(f.up + "/" + name), name.toUtf8());
    QCOMPARE(f.lines.first(), line);
}

// The thumbnail flag is true only when a single entry was chosen and its movie is there without
// the thumbnail. If only clip.mp4.jpg is left, the movie itself is gone and the flag is false;
// with two chosen it is false even though clip.mp4 lacks its thumbnail.
void TestQN7UploadAgainJob::nothingComplete_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("movieLacksThumbnail");

    QTest::newRow("gone photo") << QStringList{} << QStringList{"a.jpg"} << false;
    QTest::newRow("movie without its thumbnail") << QStringList{"clip.mp4"} << QStringList{"clip.mp4"} << true;
    QTest::newRow("gone movie") << QStringList{"clip.mp4.jpg"} << QStringList{"clip.mp4"} << false;
    QTest::newRow("several") << QStringList{"clip.mp4"} << QStringList{"clip.mp4", "a.jpg"} << false;
}

// With no complete entry the job ends as `gone`, counts every chosen entry as missing, logs
// nothing and leaves both folders as they were.
void TestQN7UploadAgainJob::nothingComplete()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, chosen);
    QFETCH(bool, movieLacksThumbnail);
    Fixture f;
    for (const QString &name : present)
        write(f.done + "/" + name);

    const auto result = f.run(chosen);
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::gone);
    QCOMPARE(result->missing, chosen.size());
    QCOMPARE(result->singleMovieLacksThumbnail, movieLacksThumbnail);
    QVERIFY(f.lines.isEmpty());
    QCOMPARE(filesIn(f.up), QStringList{});
    QCOMPARE(filesIn(f.done), present);
}

// A done copy may be deleted only if its own file was imported. Here b.jpg goes back and leaves
// the done folder, while a.jpg is reported as skipped and keeps both its waiting and its done
// version.
void TestQN7UploadAgainJob::doneCopyOfAFileNotBackStays()
{
    // Under "skip" a name that waits already is not imported: its done copy is all there is.
    Fixture f(QN7ImportCollision::skip);
    write(f.up + "/a.jpg", "waiting");
    write(f.done + "/a.jpg", "done a");
    write(f.done + "/b.jpg", "done b");

    const auto result = f.run({"a.jpg", "b.jpg"});
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::uploaded);
    QCOMPARE(result->entriesBack, 1);
    QCOMPARE(result->import.skipped, QStringList{"a.jpg"});
    QCOMPARE(filesIn(f.done), QStringList{"a.jpg"});
    QCOMPARE(TestFiles::read(f.up + "/a.jpg"), "waiting");
    QCOMPARE(TestFiles::read(f.up + "/b.jpg"), "done b");
}

// The path alone cannot tell the job which file it may delete: after the swap the same name holds
// another file. The job has to notice this after the import, keep the file and list it in
// `keptNewer`, while the outcome is still `uploaded`.
void TestQN7UploadAgainJob::newerUploadUnderTheSameNameStays()
{
    Fixture f;
    write(f.done + "/a.jpg", "chosen");
    // While the import runs, the queue moves a newer upload of a.jpg into the done folder.
    f.beforeImport = [&f] {
        // Removed first, so the name gets a new file instead of the old one with other bytes.
        QFile::remove(f.done + "/a.jpg");
        write(f.done + "/a.jpg", "newer upload");
    };

    const auto result = f.run({"a.jpg"});
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::uploaded);
    QCOMPARE(result->keptNewer, QStringList{"a.jpg"});
    QCOMPARE(TestFiles::read(f.done + "/a.jpg"), "newer upload");
    QVERIFY(f.lines.contains("info Upload Again: kept a.jpg in doneUpload: a newer upload took its place"));
}

// A failed import has to come back as the outcome `importFailed`, with the chosen file still in
// the done folder, since nothing else holds it.
void TestQN7UploadAgainJob::importThatThrowsKeepsEveryDoneCopy()
{
    // The upload folder lies under a file, so it cannot be made.
    QTemporaryDir other;
    // A plain file called "file" makes the path "file/up" impossible to create.
    write(other.filePath("file"));
    Fixture f(QN7ImportCollision::duplicate, other.filePath("file/up"));
    write(f.done + "/a.jpg");

    const auto result = f.run({"a.jpg"});
    QVERIFY(result);
    QCOMPARE(result->outcome, Outcome::importFailed);
    QCOMPARE(filesIn(f.done), QStringList{"a.jpg"});
}

// The two rows are exclusive: either another import is reported as running, or the job is
// cancelled right after start(). Both must still deliver a result, otherwise run() would time out.
void TestQN7UploadAgainJob::noImportWhileAnotherRunsOrAfterACancel_data()
{
    QTest::addColumn<bool>("importRunning");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("another import runs") << true << false << Outcome::importRunning;
    QTest::newRow("cancelled at once") << false << true << Outcome::cancelled;
}

void TestQN7UploadAgainJob::noImportWhileAnotherRunsOrAfterACancel()
{
    QFETCH(bool, importRunning);
    QFETCH(bool, cancel);
    QFETCH(Outcome, outcome);
    Fixture f;
    f.importRunning = importRunning;
    write(f.done + "/a.jpg");
    bool imported = false;
    // Stays false only if the import callback was not called, which is stronger than finding the
    // upload folder empty.
    f.beforeImport = [&imported] { imported = true; };

    const auto result = f.run({"a.jpg"}, [cancel](QN7UploadAgainJob &job) {
        if (cancel)
            job.cancel();
    });
    QVERIFY(result);
    QCOMPARE(result->outcome, outcome);
    QVERIFY(!imported);
    QVERIFY(f.lines.isEmpty());
    QCOMPARE(filesIn(f.done), QStringList{"a.jpg"});
    QCOMPARE(filesIn(f.up), QStringList{});
}

QTEST_GUILESS_MAIN(TestQN7UploadAgainJob)
#include "tst_QN7UploadAgainJob.moc"
