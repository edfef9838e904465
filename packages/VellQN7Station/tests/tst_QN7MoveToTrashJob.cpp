// Move to Trash as a job of its own: what it removes of each entry, what it counts and logs, how
// its progress runs, and where a cancel stops it. The removal deletes the files (or refuses them
// by name) instead of moving them to a Trash.

#include "QN7MoveToTrashJob.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

namespace {

using TestFiles::write;
using Result = QN7MoveToTrashJob::Result;

// Handed to each job as the endings that make an entry a movie. They are in lower case, yet
// CLIP.MP4 is expected to count as one.
const QStringList movieExtensions{"mp4", "mov", "m4v"};

// What a job reported, in the order it came. The result stays empty until finished arrives, which
// is what the waiting loops look for.
struct Run {
    std::optional<Result> result;
    QList<std::pair<int, int>> progress;
    QStringList lines; // "<level> <text>"
};

// Runs the job over the chosen files of folder to its end; removal fails for the refused names.
Run runJob(const QString &folder, const QStringList &chosen, const QSet<QString> &refused,
           const std::function<void(QN7MoveToTrashJob &)> &afterStart = {})
{
    Run run;
    QStringList paths;
    for (const QString &name : chosen)
        paths << folder + "/" + name;
    // The removal matches refused names by the bare file name, and its "denied" text is what later
    // appears behind the name in the failures and the log.
    auto *job = new QN7MoveToTrashJob(
        paths, movieExtensions,
        [refused](const QString &path, QString *error) {
            if (refused.contains(QFileInfo(path).fileName())) {
                *error = "denied";
                return false;
            }
            return QFile::remove(path);
        },
        [&run](QN7UploadLogLevel level, const QString &line) { run.lines << toString(level) + " " + line; });
    QObject::connect(job, &QN7DoneActionJob::progress, [&run](int done, int total) {
        run.progress.append({done, total});
    });
    // Both signals are connected before start(), so neither an early progress report nor the end
    // can be missed.
    QObject::connect(job, &QN7MoveToTrashJob::finished, [&run](const Result &r) { run.result = r; });
    job->start();
    if (afterStart)
        afterStart(*job);
    // The wait also processes events. After a timeout the result is still empty, and the caller's
    // QVERIFY on it fails the test.
    if (!QTest::qWaitFor([&] { return run.result.has_value(); }, 20000))
        qWarning("the job did not finish");
    return run;
}

} // namespace

class TestQN7MoveToTrashJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void removesEachEntryWithItsThumbnail_data();
    void removesEachEntryWithItsThumbnail();
    void progressRunsToTheTotal();
    void cancelStopsBeforeTheNextEntry();
    void deletedJobStillEndsItsWork();
};

// The column rows counts chosen entries that went completely, files counts single files removed,
// so the two differ for pairs. The names in left must be sorted, because they are compared with a
// listing sorted by name.
void TestQN7MoveToTrashJob::removesEachEntryWithItsThumbnail_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("files");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("photo") << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg"} << QStringList{} << 1 << 1
                           << QStringList{"b.jpg"};
    // The pair is found although the cases differ and the ending is JPEG: one row, two files. The
    // thumbnail of another movie stays.
    QTest::newRow("movie takes its thumbnail by the pairing rule")
        << QStringList{"CLIP.MP4", "clip.mp4.JPEG", "other.mp4.jpg"} << QStringList{"CLIP.MP4"} << QStringList{} << 1
        << 2 << QStringList{"other.mp4.jpg"};
    QTest::newRow("gone entry counts nowhere")
        << QStringList{"a.jpg"} << QStringList{"gone.jpg", "a.jpg"} << QStringList{} << 1 << 1 << QStringList{};
    QTest::newRow("refused photo") << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg", "b.jpg"}
                                   << QStringList{"a.jpg"} << 1 << 1 << QStringList{"a.jpg"};
    // The movie's file is counted, but the entry is not, because part of it is left: 0 rows and 1
    // file.
    QTest::newRow("refused thumbnail: its movie still goes, the entry does not count")
        << QStringList{"clip.mov", "clip.mov.jpg"} << QStringList{"clip.mov"} << QStringList{"clip.mov.jpg"} << 0 << 1
        << QStringList{"clip.mov.jpg"};
}

void TestQN7MoveToTrashJob::removesEachEntryWithItsThumbnail()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, refused);
    QFETCH(int, rows);
    QFETCH(int, files);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    for (const QString &name : present)
        write(dir.filePath(name));

    const Run run = runJob(dir.path(), chosen, QSet<QString>(refused.begin(), refused.end()));
    QVERIFY(run.result);
    QCOMPARE(run.result->rows, rows);
    QCOMPARE(run.result->files, files);
    QVERIFY(!run.result->cancelled);
    // Each refused name must give one failure and one error line, in the order of refusal; the
    // summary line comes last, even when it counts 0 items.
    QStringList failures;
    QStringList expectedLines;
    for (const QString &name : refused) {
        failures << name + ": denied";
        expectedLines << "error Move to Trash: could not remove " + name + ": denied from doneUpload";
    }
    QCOMPARE(run.result->failures, failures);
    expectedLines << QString("info Move to Trash: %1 doneUpload item(s), %2 file(s)").arg(rows).arg(files);
    QCOMPARE(run.lines, expectedLines);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), left);
    QVERIFY(!run.progress.isEmpty());
    // Progress counts chosen entries, whatever became of them. The gone photo and the one beside
    // it end at 2 of 2, and a movie with its thumbnail ends at 1 of 1.
    QCOMPARE(run.progress.last(), (std::pair{int(chosen.size()), int(chosen.size())}));
}

void TestQN7MoveToTrashJob::progressRunsToTheTotal()
{
    QTemporaryDir dir;
    QStringList chosen;
    for (int i = 0; i < 40; ++i) {
        chosen << QString("p%1.jpg").arg(i);
        write(dir.filePath(chosen.last()));
    }
    Run run;
    QStringList paths;
    for (const QString &name : chosen)
        paths << dir.filePath(name);
    auto *job = new QN7MoveToTrashJob(paths, movieExtensions,
                                      [](const QString &path, QString *) {
                                          // Forty removals of at least 8 ms take 320 ms or more,
                                          // long enough for several reports 0.1 s apart and still
                                          // far fewer than 40.
                                          QThread::msleep(8);
                                          return QFile::remove(path);
                                      },
                                      {});
    QObject::connect(job, &QN7DoneActionJob::progress, [&run](int done, int total) {
        run.progress.append({done, total});
    });
    QObject::connect(job, &QN7MoveToTrashJob::finished, [&run](const Result &r) { run.result = r; });
    job->start();
    QVERIFY(QTest::qWaitFor([&] { return run.result.has_value(); }, 20000));
    QCOMPARE(run.result->rows, 40);
    // The first entry is reported at once, the last always, and in between no more often than
    // every 0.1 s: never each of the 40.
    QCOMPARE(run.progress.first(), (std::pair{1, 40}));
    QCOMPARE(run.progress.last(), (std::pair{40, 40}));
    QVERIFY2(run.progress.size() < 40, qPrintable(QString::number(run.progress.size())));
    // The count must rise strictly, so the final report can't be a repeat of the one before.
    for (qsizetype i = 1; i < run.progress.size(); ++i)
        QVERIFY(run.progress.at(i).first > run.progress.at(i - 1).first);
}

void TestQN7MoveToTrashJob::cancelStopsBeforeTheNextEntry()
{
    QTemporaryDir dir;
    for (const QString &name : QStringList{"a.jpg", "b.jpg", "c.jpg"})
        write(dir.filePath(name));
    // The two semaphores stop the job inside its first removal: entered tells the test that the
    // removal has begun, and proceed lets it go on.
    QSemaphore entered, proceed;
    std::optional<Result> result;
    auto *job =
        new QN7MoveToTrashJob({dir.filePath("a.jpg"), dir.filePath("b.jpg"), dir.filePath("c.jpg")}, movieExtensions,
                              [&](const QString &path, QString *) {
                                  entered.release();
                                  proceed.acquire();
                                  return QFile::remove(path);
                              },
                              {});
    QObject::connect(job, &QN7MoveToTrashJob::finished, [&](const Result &r) { result = r; });
    job->start();
    // This blocks the test's thread without processing events, so it can succeed only if the
    // removal runs on another thread.
    QVERIFY(entered.tryAcquire(1, 10000));
    job->cancel();
    // Three permits, one for each file: if the cancel were ignored, the job would remove all three
    // and the compares below would fail, instead of the job hanging on the second file.
    proceed.release(3);
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    // The entry under way ends; the others are left as they are.
    QVERIFY(result->cancelled);
    // The entry that was under way when the cancel came still counts.
    QCOMPARE(result->rows, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"b.jpg", "c.jpg"}));
}

void TestQN7MoveToTrashJob::deletedJobStillEndsItsWork()
{
    QTemporaryDir dir;
    write(dir.filePath("a.jpg"));
    // The semaphores are captured by reference, so the test must not end before the removal has
    // released removed, its last use of them.
    QSemaphore entered, proceed, removed;
    bool finished = false;
    auto *job = new QN7MoveToTrashJob({dir.filePath("a.jpg")}, movieExtensions,
                                      [&](const QString &path, QString *) {
                                          entered.release();
                                          proceed.acquire();
                                          const bool ok = QFile::remove(path);
                                          removed.release();
                                          return ok;
                                      },
                                      {});
    QObject::connect(job, &QN7MoveToTrashJob::finished, [&] { finished = true; });
    job->start();
    QVERIFY(entered.tryAcquire(1, 10000));
    // The removal is still blocked here and is let go only on the next line, so a destructor that
    // waited for the work would hang the test.
    delete job;
    proceed.release();
    // The removal a person asked for still happens; its outcome has no one left to hear it.
    QVERIFY(removed.tryAcquire(1, 10000));
    // Leaves time for a finished signal that was wrongly still on its way.
    QTest::qWait(100);
    QVERIFY(!finished);
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
}

QTEST_GUILESS_MAIN(TestQN7MoveToTrashJob)
#include "tst_QN7MoveToTrashJob.moc"
