// Random sequences of index patches and job starts and ends. After every step the rows must be
// what a rebuild from the index gives, and a list model following the row signals must hold the
// same rows.

#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "TestQueue.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Entry = QN7Entry;
using TestQueue::kindOf;
using TestQueue::PendingJob;

namespace {

// A short list makes 400 random steps hit the same files again and again. The names are picked to
// collide or to test the order: "clip.mp4" and "Clip.MP4" differ by case alone, "clip.mp4" has
// both a ".jpg" and a ".jpeg" thumbnail, and "sub.jpg" must sort before "sub/c.jpg" because '.' is
// 0x2E and '/' is 0x2F. Composed and decomposed é both occur, and "lone.mp4.jpg" and "lone2.m4v"
// have no partner in the list.
const QStringList names{
    "a.jpg",     "B.jpg",         "sub/c.jpg", "sub.jpg",       "clip.mp4",     "clip.mp4.jpg", "clip.mp4.jpeg",
    "Clip.MP4",  "Clip.MP4.jpg",  "sub/m.mov", "sub/m.mov.jpg", "x-1.jpg",      "x.jpg",        "z/y/w.png",
    "z/y/v.mp4", "z/y/v.mp4.jpg", "é.jpg",     "e\u0301x.jpg",  "lone.mp4.jpg", "lone2.m4v",
};

} // namespace

class TestQN7QueueRandomPatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and again before each data row, so every seed
    // starts with it.
    void init() { TestQueue::failOnPassFaults(); }
    void rowsStayEqualToARebuild_data();
    void rowsStayEqualToARebuild();
    void doneRowsKeepTheNewestHundred();
    void progressObjectsGoWithTheirFiles();
    void pausingLetsRunningJobsFinishAndStartsNone();
};

void TestQN7QueueRandomPatches::rowsStayEqualToARebuild_data()
{
    QTest::addColumn<quint32>("seed");
    // The seeds are fixed and each one names its row, so a failing run can be repeated alone by
    // asking for that row.
    for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestQN7QueueRandomPatches::rowsStayEqualToARebuild()
{
    QFETCH(quint32, seed);
    // Every random choice of a run is drawn from this generator. Adding, dropping or reordering a
    // draw changes what all later steps of every seed do.
    QRandomGenerator rng(seed);
    QTemporaryDir dir;
    const QString up = dir.path() + "/up", done = dir.path() + "/done";
    QDir().mkpath(up);

    QN7UploadConfig config;
    config.baseURL = QUrl("http://127.0.0.1:9");
    config.forUploadFolder = QUrl::fromLocalFile(up);
    config.doneFolder = QUrl::fromLocalFile(done);
    config.stableSeconds = 0;
    config.retryDelaySeconds = 0;
    // A million seconds is more than eleven days, so within the test listings come from the first
    // start and from kick(), not from the interval.
    config.scanIntervalSeconds = 1e6;
    config.minRescanSeconds = 0;
    config.maxConcurrentPhotos = 2;
    config.maxConcurrentMovies = 1;
    // This first draw makes the collision rule part of the seed: 1 gives keepBoth and 0 gives
    // replace.
    config.doneCollision = rng.bounded(2) ? QN7DoneCollision::keepBoth : QN7DoneCollision::replace;

    QN7UploadQueue queue(config);
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&queue);
    // The tester checks the model's own consistency whenever it signals a change and reports a
    // breach as a failure of the running test.
    QAbstractItemModelTester tester(queue.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<PendingJob> pending;
    // This has to come before setRunning, so that no job starts before its end is in the test's
    // hands. Held jobs gather in pending until a step takes one out.
    TestQueue::holdUploads(queue, pending);

    // A model's copy of the rows, kept only through the row signals.
    QList<QN7UploadItem> mirror;
    QN7QueueModel *model = queue.model();
    // The range includes both ends and is walked upwards, so each insertion index is at most the
    // size the mirror has by then. For 2 to 3, row 2 goes in first and row 3 after it.
    connect(model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int a, int b) {
        for (int i = a; i <= b; ++i)
            mirror.insert(i, model->item(i));
    });
    // The last row is included, hence the + 1: a signal for 2 to 2 removes one row.
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int a, int b) { mirror.remove(a, b - a + 1); });
    connect(model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &a, const QModelIndex &b) {
        for (int i = a.row(); i <= b.row(); ++i)
            mirror[i] = model->item(i);
    });
    // A reset names no rows, so the mirror takes the whole list again.
    connect(model, &QAbstractItemModel::modelReset, this, [&] { mirror = queue.rows(); });

    // The spy must exist before the queue starts, or the first idle signal could pass unseen.
    // Waiting for it puts the first pass, over an empty folder, behind the random steps.
    QSignalSpy ended(&queue, &QN7UploadQueue::idle);
    queue.setRunning(true);
    QVERIFY(ended.wait());

    // A failed QCOMPARE or QFAIL in here leaves only the lambda, so the step loop asks afterwards
    // whether the test has failed.
    auto check = [&](const QString &step) {
        QCOMPARE(mirror, queue.rows());
        // The patched index against one rebuilt from its entries, stability and holds.
        QN7FolderIndex fresh;
        // Stability and holds go in before the entries, so the reset must apply marks it already
        // has to paths it learns only then.
        for (const QString &p : d->index.stableSet())
            fresh.setStable(p, true);
        for (const QString &p : d->index.heldSet())
            fresh.setHeld(p, true);
        fresh.reset(d->index.entries());
        // The whole entries are compared, so a stale size or kind fails here as well as a wrong
        // order.
        const QList<Entry> sorted = d->index.sorted();
        if (fresh.sorted() != sorted)
            QFAIL(qPrintable("path order differs from a rebuild after " + step));
        // Reduces an ordered set to its paths in set order, which lets QCOMPARE print a difference
        // and makes a wrong order fail as well as a missing file.
        auto paths = [](const QN7FolderIndex::OrderedSet &set) {
            QStringList out;
            for (const auto &k : set)
                out << k.path;
            return out;
        };
        QCOMPARE(paths(d->index.waitingPhotos()), paths(fresh.waitingPhotos()));
        QCOMPARE(paths(d->index.waitingMovies()), paths(fresh.waitingMovies()));
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            // The position looked up by path must match the place in the sorted list, for every
            // row and not just the one the step touched.
            QCOMPARE(d->index.position(sorted.at(i).path), i);
            const QString &key = sorted.at(i).pairKey;
            // The two indexes hold separate entries, so partners are compared by path and not by
            // address. A missing partner becomes an empty string, and two missing ones are equal.
            auto pathOf = [](const Entry *e) { return e ? e->path : QString(); };
            QCOMPARE(pathOf(d->index.movieFor(key)), pathOf(fresh.movieFor(key)));
            QCOMPARE(pathOf(d->index.thumbnailFor(key)), pathOf(fresh.thumbnailFor(key)));
        }
        // The halves the index keeps are exactly the rows waiting for their partner.
        QSet<QString> halves;
        for (const QN7UploadItem &row : queue.rows())
            if (row.state.kind() == QN7ItemState::Kind::waitingForMovie ||
                row.state.kind() == QN7ItemState::Kind::waitingForThumbnail)
                halves.insert(row.id);
        const QList<QString> kept = queue.waitingHalves().keys();
        // Compared as sets because key order does not matter here. The equality works both ways:
        // no waiting row may be missing and no settled one may linger.
        QCOMPARE(QSet<QString>(kept.cbegin(), kept.cend()), halves);
        // Every uploading row belongs to a running job; done rows close the list.
        for (const QN7UploadItem &row : queue.rows())
            if (row.state.kind() == QN7ItemState::Kind::uploading)
                QVERIFY(!d->jobs.isEmpty());
        // With ten rows of which three are done, mid(7) must be those three in the same order.
        QCOMPARE(queue.rows().mid(queue.rows().size() - queue.recentlyDone().size()), queue.recentlyDone());
    };

    for (int step = 0; step < 400; ++step) {
        const QString rel = names.at(rng.bounded(int(names.size())));
        const QString path = up + "/" + rel;
        QString what;
        // Out of ten draws two add a file, one removes a file, one only inserts an entry, one only
        // removes an entry, two start jobs, one ends a job and two run a listing.
        switch (rng.bounded(10)) {
        case 0:
        case 1: { // a file arrives (an import registering it)
            // Names such as "z/y/w.png" need their folders before the file can be opened.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Zero to four bytes, so empty files occur, and writing a name again usually changes
            // its size.
            f.write(QByteArray(int(rng.bounded(5)), 'x'));
            f.close();
            d->fileAdded(path);
            what = "fileAdded " + rel;
            break;
        }
        case 2: // a file leaves
            // The file may not exist, and the result is ignored on purpose: the queue is then told
            // of the removal of a path it may not know, which must change nothing else.
            QFile::remove(path);
            d->fileRemoved(path);
            what = "fileRemoved " + rel;
            break;
        case 3: // a listing's patch
            // Only the index learns of this file, and nothing is written to disk. The index may
            // now hold a path the folder lacks, which the next listing has to take out again.
            d->index.insert(Entry::make(path, rel, kindOf(rel), 1, 1));
            what = "insertEntry " + rel;
            break;
        case 4:
            // The reverse case: the entry goes while the file, if there is one, stays on disk. The
            // next listing has to bring it back.
            d->removeEntry(path);
            what = "removeEntry " + rel;
            break;
        case 5:
        case 6: { // jobs start
            // A pass that is already running is woken to look again, and a new one is started only
            // when the queue is idle. The events processed afterwards let the queued work happen
            // before the rows are checked.
            if (!queue.isIdle())
                queue.wakeWaiters();
            else
                d->runPass(false);
            QCoreApplication::processEvents();
            what = "schedule";
            break;
        }
        case 8:
        case 9: { // a listing, with changes made while it runs
            queue.kick();
            QCoreApplication::processEvents();
            // The listing must be under way here, or the changes below would not overlap with it
            // and the step would test nothing new.
            QVERIFY(d->pass.listing());
            // Zero, one or two changes. With zero the step is a plain listing.
            const int during = int(rng.bounded(3));
            for (int i = 0; i < during; ++i) {
                const QString r = names.at(rng.bounded(int(names.size())));
                const QString p = up + "/" + r;
                if (rng.bounded(2)) {
                    QDir().mkpath(QFileInfo(p).absolutePath());
                    QFile f(p);
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    f.close();
                    d->fileAdded(p);
                } else {
                    QFile::remove(p);
                    d->fileRemoved(p);
                }
            }
            // Ten seconds bound the wait, so a listing that never ends fails the check after the
            // loop instead of hanging the test.
            QDeadlineTimer deadline(10000);
            while (d->pass.listing() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            QVERIFY(!d->pass.listing());
            QCoreApplication::processEvents();
            // Whatever the queue was told, the index is now what the folder holds.
            QSet<QString> onDisk;
            QDirIterator it(up, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                onDisk.insert(it.next());
            const QList<QString> keys = d->index.entries().keys();
            QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), onDisk);
            what = "relist with " + QString::number(during) + " changes during it";
            break;
        }
        case 7: { // a job ends
            // With no job to end there is nothing to check; continue goes on to the next step of
            // the outer loop and skips the check.
            if (pending.isEmpty())
                continue;
            // Any held job may be taken, so jobs also end in another order than they started.
            const PendingJob job = pending.takeAt(rng.bounded(int(pending.size())));
            // One end in three is a failure with HTTP 500, which leaves the file to be tried
            // again; the others succeed.
            if (rng.bounded(3) == 0) {
                job.finished(QN7UploadError::http(500));
            } else {
                // The move runs on a worker; its end is posted back to this thread.
                TestQueue::finish(queue, job, QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
                // A successful job must be off the books by the time finish returns, before more
                // events are processed.
                QVERIFY(!d->jobs.contains(job.key));
            }
            QCoreApplication::processEvents();
            what = "job end " + job.key.mid(up.size() + 1);
            break;
        }
        }
        check(QString::number(step) + " " + what);
        // Stopping at the first bad step keeps the reported step the one that broke the rows, not
        // a later one that inherited the damage.
        if (QTest::currentTestFailed())
            return;
    }
}

namespace {

// A queue whose uploads are ended by hand. Members are destroyed in reverse order, so the queue
// goes first, while the pending list its uploader writes to and the folder it works in still
// exist. The uploader holds this object's address, so the object must stay where it was made.
struct HandDriven {
    QTemporaryDir dir;
    QString up;
    QList<PendingJob> pending;
    std::unique_ptr<QN7UploadQueue> queue;

    // The argument is the number of photo jobs that may run at once: with 1, a second file is sure
    // to wait.
    explicit HandDriven(int photos)
    {
        up = dir.path() + "/up";
        QDir().mkpath(up);
        QN7UploadConfig c;
        c.baseURL = QUrl("http://127.0.0.1:9");
        c.forUploadFolder = QUrl::fromLocalFile(up);
        c.doneFolder = QUrl::fromLocalFile(dir.path() + "/done");
        c.stableSeconds = 0;
        c.scanIntervalSeconds = 1e6;
        c.maxConcurrentPhotos = photos;
        queue = std::make_unique<QN7UploadQueue>(c);
        // Replaces the real upload. A job reports 10 of 100 bytes at once and then stays open
        // until the test calls its finished function from pending.
        QN7UploadQueuePrivate::get(queue.get())->uploader =
            ([this](const QN7Job &job, const QN7UploadConfig &, QN7HttpClient *, QObject *,
                    std::function<void(qint64, qint64)> progress, QN7UploadJob::Finished finished) {
                progress(10, 100);
                pending << PendingJob{job.key(), TestQueue::answering(job, std::move(finished))};
            });
    }

    // Writes a one-byte file and tells the queue directly, so no listing is needed. A failed
    // QVERIFY in here leaves only this helper, not the test that called it.
    void add(const QString &name)
    {
        QFile f(up + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QN7UploadQueuePrivate::get(queue.get())->fileAdded(up + "/" + name);
    }

    // Starts what may start and ends every running job with the given outcome.
    void endAll(const QN7UploadOutcome &outcome)
    {
        if (!queue->isIdle())
            queue->wakeWaiters();
        else
            QN7UploadQueuePrivate::get(queue.get())->runPass(false);
        QCoreApplication::processEvents();
        // The list is emptied before any job ends, because an end can free a slot and start
        // another job, which then lands in pending for the next round instead of changing the list
        // being walked.
        const QList<PendingJob> jobs = std::exchange(pending, {});
        for (const PendingJob &job : jobs)
            TestQueue::finish(*queue, job, outcome);
    }
};

} // namespace

void TestQN7QueueRandomPatches::doneRowsKeepTheNewestHundred()
{
    HandDriven h(8);
    QSignalSpy ended(h.queue.get(), &QN7UploadQueue::idle);
    h.queue->setRunning(true);
    QVERIFY(ended.wait());
    // The names run from p000.jpg to p100.jpg. The padding to three digits makes path order the
    // same as number order.
    for (int i = 0; i < 101; ++i)
        h.add(QString("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    const QN7UploadOutcome ok = QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt};
    // A file is either in the index or among the done rows, so the sum stays at 101 until the
    // oldest done row is dropped. With eight slots at least 13 rounds are needed, and 20 is the
    // bound should the queue stop making progress.
    for (int round = 0;
         round < 20 &&
         h.queue->recentlyDone().size() + QN7UploadQueuePrivate::get(h.queue.get())->index.entries().size() == 101 &&
         !QN7UploadQueuePrivate::get(h.queue.get())->index.entries().isEmpty();
         ++round)
        h.endAll(ok);
    QVERIFY(QN7UploadQueuePrivate::get(h.queue.get())->index.entries().isEmpty());
    QCOMPARE(h.queue->recentlyDone().size(), 100);
    // With the index empty the done rows are all that is left.
    QCOMPARE(h.queue->rows(), h.queue->recentlyDone());
    // Newest first: the oldest done file is the one that fell off.
    QCOMPARE(h.queue->recentlyDone().last().fileName, "p001.jpg");
    QVERIFY(h.queue->recentlyDone().first().id.endsWith("/done/p100.jpg"));
}

void TestQN7QueueRandomPatches::progressObjectsGoWithTheirFiles()
{
    HandDriven h(1);
    QSignalSpy ended(h.queue.get(), &QN7UploadQueue::idle);
    h.queue->setRunning(true);
    QVERIFY(ended.wait());
    h.add("a.jpg");
    h.add("b.jpg");
    const auto a = h.queue->progressObject(h.up + "/a.jpg");
    const auto b = h.queue->progressObject(h.up + "/b.jpg");
    // While the file is in the queue, asking again gives the same object.
    QCOMPARE(h.queue->progressObject(h.up + "/b.jpg"), b);
    // b leaves the folder while waiting: its object is let go.
    QN7UploadQueuePrivate::get(h.queue.get())->fileRemoved(h.up + "/b.jpg");
    QVERIFY(h.queue->progressObject(h.up + "/b.jpg") != b);
    // a's job reports progress; at its end the object shows none and is let go.
    QN7UploadQueuePrivate::get(h.queue.get())->runPass(false);
    QCoreApplication::processEvents();
    // With one slot only a can have started.
    QCOMPARE(h.pending.size(), 1);
    // The uploader reports at once, but the value may reach the object only after more events, so
    // this retries.
    QTRY_VERIFY(a->progress().has_value());
    QCOMPARE(a->progress()->bytesSent, 10);
    // A failure leaves a.jpg in the folder, and its progress object is let go all the same.
    h.endAll(QN7UploadError::http(500));
    QCOMPARE(a->progress(), std::nullopt);
    QVERIFY(h.queue->progressObject(h.up + "/a.jpg") != a);
}

void TestQN7QueueRandomPatches::pausingLetsRunningJobsFinishAndStartsNone()
{
    HandDriven h(1);
    QSignalSpy ended(h.queue.get(), &QN7UploadQueue::idle);
    h.queue->setRunning(true);
    QVERIFY(ended.wait());
    h.add("a.jpg");
    h.add("b.jpg");
    // One slot: a.jpg starts and b.jpg stays behind, so there is both a running job and a waiting
    // file when the queue is paused.
    QN7UploadQueuePrivate::get(h.queue.get())->runPass(false);
    QCoreApplication::processEvents();
    QCOMPARE(h.pending.size(), 1);
    h.queue->setRunning(false);
    const PendingJob job = h.pending.takeFirst();
    job.finished(QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
    QVERIFY(ended.wait()); // the pass ends once the job is done, starting nothing
    QCOMPARE(h.queue->recentlyDone().size(), 1);
    QVERIFY(h.pending.isEmpty());
    h.queue->setRunning(true);
    // Running again picks up the file that the pause had left waiting.
    QTRY_COMPARE(h.pending.size(), 1);
    QCOMPARE(h.pending.first().key, h.up + "/b.jpg");
}

QTEST_GUILESS_MAIN(TestQN7QueueRandomPatches)
#include "tst_QN7QueueRandomPatches.moc"
