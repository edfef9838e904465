// The forUpload model over a real queue: uploads to the engine's local server, and random
// sequences of files arriving and leaving and jobs starting and ending, after each of which the
// model must equal one built afresh from the queue's rows, without ever resetting on its own
// (only a relist's batch that changes the list in many places is one reset), whether it follows
// each change at once or the changes of a frame together.

#include "QN7ForUploadsModel.h"
#include "QN7ForUploadsModelTesting.h"
#include "QN7QueueModel.h"
#include "QN7UploadHealth.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestQueue.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using TestQueue::kindOf;
using TestQueue::PendingJob;

QList<QN7UploadItem> waitingRows(const QN7UploadQueue &q)
{
    QList<QN7UploadItem> out;
    for (const QN7UploadItem &it : q.rows())
        if (it.state.kind() != QN7ItemState::Kind::done)
            out << it;
    return out;
}

QString identityOf(const QN7ForUploadsModel &m, const QString &path)
{
    const int row = m.rowOf(path);
    return row < 0 ? QString() : m.data(m.index(row), QN7ForUploadsModel::IdentityRole).toString();
}

const QStringList names{
    "a.jpg",         "B.jpg",     "sub/c.jpg",     "clip.mp4",     "clip.mp4.jpg",
    "clip.mp4.jpeg", "Clip.MP4",  "Clip.MP4.jpg",  "sub/m.mov",    "sub/m.mov.jpg",
    "x.jpg",         "z/y/v.mp4", "z/y/v.mp4.jpg", "lone.mp4.jpg", "lone2.m4v",
};
} // namespace

class tst_QN7ForUploadsModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsARunningQueueWithoutResets()
    {
        QTemporaryDir dir;
        const QString up = dir.filePath("forUpload"), done = dir.filePath("doneUpload");
        QDir().mkpath(up);
        QDir().mkpath(done);
        TestHttpServer server;
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
        QN7UploadConfig c = TestQueue::localConfig(server.url(), up, done);
        c.scanIntervalSeconds = 0.3;
        QN7UploadQueue queue(c);
        QSignalSpy idle(&queue, &QN7UploadQueue::idle);
        queue.kick();
        QVERIFY(idle.wait(10000));

        QN7ForUploadsModel model(queue.model());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        auto sameAsFresh = [&] { return model.entries() == QN7ForUploadsModel::build(waitingRows(queue), {}); };

        // Files arrive while paused: rows without headers.
        const QString a = up + "/a.jpg";
        TestFiles::write(a, QByteArray(20000, 'a'));
        TestFiles::write(up + "/b.jpg", QByteArray(20000, 'b'));
        TestFiles::write(up + "/clip.mp4", "movie");
        TestFiles::write(up + "/clip.mp4.jpg", "thumb");
        queue.kick();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 10000);
        QVERIFY(sameAsFresh());
        QCOMPARE(identityOf(model, a), "all|" + a);

        // Uploads start and are held at the server: the file moves to the sending group.
        server.setHoldAnswers(true);
        queue.setRunning(true);
        QTRY_VERIFY_WITH_TIMEOUT(identityOf(model, a) == "sending|" + a, 10000);
        QCOMPARE(model.entries().first().kind, QN7ForUploadsModel::Entry::Kind::sendingHeader);
        QVERIFY(sameAsFresh());

        // They are answered and leave for the done folder.
        server.setHoldAnswers(false);
        server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 10000);
        QVERIFY(sameAsFresh());
        QCOMPARE(model.items().size(), 0);
        QCOMPARE(resets.count(), 0);
    }

    void aRelistSpreadOverALongListIsOneReset_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("reset");
        QTest::newRow("in a few places") << 10 << false;
        QTest::newRow("in many places") << 150 << true;
    }
    void aRelistSpreadOverALongListIsOneReset()
    {
        // A paused folder of 1,000 photos takes in new ones that sort between them, found by one
        // relist (one batch of the queue's model): the list follows in one step.
        QFETCH(int, added);
        QFETCH(bool, reset);
        QTemporaryDir dir;
        const QString up = dir.filePath("forUpload"), done = dir.filePath("doneUpload");
        QDir().mkpath(up);
        QDir().mkpath(done);
        for (int i = 0; i < 1000; ++i)
            TestFiles::write(up + QStringLiteral("/p%1a.jpg").arg(i, 4, 10, QLatin1Char('0')), "x");
        QN7UploadConfig c = TestQueue::localConfig(QUrl("http://127.0.0.1:9"), up, done);
        c.scanIntervalSeconds = 1e6;
        c.minRescanSeconds = 0;
        QN7UploadQueue queue(c);
        QSignalSpy idle(&queue, &QN7UploadQueue::idle);
        queue.kick();
        QVERIFY(idle.wait(10000));
        QN7ForUploadsModel model(queue.model());
        QCOMPARE(model.rowCount(), 1000);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy batches(queue.model(), &QN7QueueModel::batchFinished);
        for (int i = 0; i < added; ++i)
            TestFiles::write(up + QStringLiteral("/p%1b.jpg").arg(i * 1000 / added, 4, 10, QLatin1Char('0')), "y");
        idle.clear();
        queue.kick();
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1000 + added, 10000);
        QCOMPARE(batches.count(), 1);
        QVERIFY(model.entries() == QN7ForUploadsModel::build(waitingRows(queue), {}));
        QCOMPARE(resets.count(), reset ? 1 : 0);
        QCOMPARE(inserts.count(), reset ? 0 : added);
        QCOMPARE(model.kindCounts().files, 1000 + added);
        QCOMPARE(model.rowOf(up + "/p0000b.jpg"), 1);
    }

    // Once a frame, photos deep in a long list leave in one burst, some side by side, one coming
    // back and new ones arriving between them: before the frame every row is found where it is
    // (the rows of those that left included), and at the frame each leaving row goes on its own,
    // one row at a time rather than by a diff, ending equal to a fresh build.
    void rowsLeavingDeepInALongListAreFoundInTheirFrame_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::newRow("without headers") << false;
        QTest::newRow("under the waiting header") << true;
    }
    void rowsLeavingDeepInALongListAreFoundInTheirFrame()
    {
        QFETCH(bool, sending);
        QTemporaryDir dir;
        const QString up = dir.path() + "/up", done = dir.path() + "/done";
        QDir().mkpath(up);
        QN7UploadConfig config = TestQueue::localConfig(QUrl("http://127.0.0.1:9"), up, done);
        config.scanIntervalSeconds = 1e6;
        config.maxConcurrentPhotos = 1;
        QN7UploadQueue queue(config);
        QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&queue);
        QList<PendingJob> pending;
        TestQueue::holdUploads(queue, pending);
        constexpr int count = 20000;
        const auto pathOf = [&up](int i, const char *suffix = "") {
            return up + QStringLiteral("/p%1%2.jpg").arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
        };
        const auto add = [&](const QString &path) {
            d->index.insert(QN7Entry::make(path, path.mid(up.size() + 1), QN7ItemKind::photo, 1, 1));
        };
        if (sending) {
            // The first photo is sent (held at the uploader), the rest are only indexed.
            TestFiles::write(pathOf(0), "x");
            queue.setRunning(true);
            QTRY_COMPARE_WITH_TIMEOUT(pending.size(), 1, 10000);
        }
        for (int i = sending ? 1 : 0; i < count; ++i)
            add(pathOf(i));
        QTRY_COMPARE_WITH_TIMEOUT(queue.model()->waitingCount(), count, 10000);

        QN7ForUploadsModel model(queue.model());
        model.setFollowsOncePerFrame(true);
        QCOMPARE(model.rowCount(), count + (sending ? 2 : 0));
        QCOMPARE(model.entries().first().kind,
                 sending ? QN7ForUploadsModel::Entry::Kind::sendingHeader : QN7ForUploadsModel::Entry::Kind::row);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // Sixty photos from the middle down, in runs of one, two and three side by side.
        QStringList leaving;
        for (int run = 0; leaving.size() < 60; ++run)
            for (int k = 0; k <= run % 3 && leaving.size() < 60; ++k)
                leaving << pathOf(count / 2 + run * 150 + k);
        QHash<QString, int> rowBefore;
        for (const QString &path : std::as_const(leaving))
            rowBefore.insert(path, model.rowOf(path));
        for (const QString &path : std::as_const(leaving)) {
            QVERIFY(rowBefore.value(path) >= count / 2);
            d->removeEntry(path);
        }
        // One of them comes back, and new photos arrive beside the ones that left.
        const QString back = leaving.at(4);
        add(back);
        const QString arriving = pathOf(count / 2 + 150, "a");
        add(arriving);
        QVERIFY(QN7ForUploadsModelTesting::followPending(model));

        // Until the frame the rows are the last frame's, each found where it is.
        for (int r = 0; r < model.rowCount(); ++r) {
            const QN7ForUploadsModel::Entry &e = model.entries().at(r);
            if (e.kind == QN7ForUploadsModel::Entry::Kind::row && model.rowOf(e.row.item.id) != r)
                QFAIL(qPrintable("rowOf is wrong before the frame at row " + QString::number(r)));
        }
        for (const QString &path : std::as_const(leaving))
            QCOMPARE(model.rowOf(path), rowBefore.value(path));
        QCOMPARE(model.rowOf(arriving), -1);
        QCOMPARE(removed.count(), 0);

        QTRY_VERIFY(!QN7ForUploadsModelTesting::followPending(model));
        QVERIFY(model.entries() == QN7ForUploadsModel::build(waitingRows(queue), {}));
        QCOMPARE(resets.count(), 0);
        // Each row that left went on its own (a diff takes rows side by side in one remove).
        QCOMPARE(removed.count(), leaving.size());
        for (const QList<QVariant> &signal : std::as_const(removed))
            QCOMPARE(signal.at(1).toInt(), signal.at(2).toInt());
        QVERIFY(model.rowOf(back) >= count / 2);
        QVERIFY(model.rowOf(arriving) >= count / 2);
        for (const QString &path : std::as_const(leaving))
            if (path != back)
                QCOMPARE(model.rowOf(path), -1);
    }

    void randomChangesKeepTheModelEqualToAFreshBuild_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("oncePerFrame");
        for (bool frames : {false, true})
            for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u})
                QTest::newRow(qPrintable(QString::number(seed) + (frames ? " once a frame" : " at once")))
                    << seed << frames;
    }
    void randomChangesKeepTheModelEqualToAFreshBuild()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, oncePerFrame);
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
        config.scanIntervalSeconds = 1e6;
        config.minRescanSeconds = 0;
        config.maxConcurrentPhotos = 2;
        config.maxConcurrentMovies = 1;
        QN7UploadQueue queue(config);
        QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&queue);
        QList<PendingJob> pending;
        TestQueue::holdUploads(queue, pending);
        QSignalSpy ended(&queue, &QN7UploadQueue::idle);
        queue.setRunning(true);
        QVERIFY(ended.wait());

        QN7ForUploadsModel model(queue.model());
        model.setFollowsOncePerFrame(oncePerFrame);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy ownResets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy sourceResets(queue.model(), &QAbstractItemModel::modelAboutToBeReset);
        QHash<QString, QN7HalfPairFlag> flags;
        // Once a frame, a few changes come within each frame.
        int stepsToFrame = 0;

        for (int step = 0; step < 300; ++step) {
            const QString rel = names.at(rng.bounded(int(names.size())));
            const QString path = up + "/" + rel;
            QString what;
            switch (rng.bounded(9)) {
            case 0:
            case 1:
                TestFiles::write(path, QByteArray(int(rng.bounded(5)), 'x'));
                d->fileAdded(path);
                what = "fileAdded " + rel;
                break;
            case 2:
                QFile::remove(path);
                d->fileRemoved(path);
                what = "fileRemoved " + rel;
                break;
            case 3:
                d->index.insert(QN7Entry::make(path, rel, kindOf(rel), 1, 1));
                what = "insertEntry " + rel;
                break;
            case 4:
                d->removeEntry(path);
                what = "removeEntry " + rel;
                break;
            case 5:
            case 6:
                if (!queue.isIdle())
                    queue.wakeWaiters();
                else
                    d->runPass(false);
                QCoreApplication::processEvents();
                what = "schedule";
                break;
            case 7: {
                if (pending.isEmpty())
                    continue;
                const PendingJob job = pending.takeAt(rng.bounded(int(pending.size())));
                if (rng.bounded(3) == 0) {
                    job.finished(QN7UploadError::http(500));
                } else {
                    TestQueue::finish(queue, job, QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
                }
                QCoreApplication::processEvents();
                what = "job end " + rel;
                break;
            }
            case 8: // the station flags or unflags a half
                if (flags.contains(path))
                    flags.remove(path);
                else
                    flags.insert(path,
                                 rng.bounded(2) ? QN7HalfPairFlag::incomplete : QN7HalfPairFlag::cantMakeThumbnail);
                model.setHalfPairFlags(flags);
                what = "flag " + rel;
                break;
            }
            if (oncePerFrame) {
                // Before the frame, the rows are those of the last one, each found where it is.
                for (int r = 0; r < model.rowCount(); ++r) {
                    const QN7ForUploadsModel::Entry &e = model.entries().at(r);
                    if (e.kind == QN7ForUploadsModel::Entry::Kind::row && model.rowOf(e.row.item.id) != r)
                        QFAIL(qPrintable("rowOf is wrong before the frame after step " + QString::number(step) + " " +
                                         what));
                }
                if (--stepsToFrame > 0)
                    continue;
                stepsToFrame = 1 + int(rng.bounded(6));
                QTRY_VERIFY(!QN7ForUploadsModelTesting::followPending(model));
            }
            const QList<QN7ForUploadsModel::Entry> fresh = QN7ForUploadsModel::build(waitingRows(queue), flags);
            if (model.entries() != fresh)
                QFAIL(qPrintable("the model differs from a fresh build after step " + QString::number(step) + " " +
                                 what));
            // The counts kept beside the rows, and those the queue counts from its index.
            const QList<QN7UploadItem> items = waitingRows(queue);
            QN7ForUploadsModel::KindCounts kinds;
            for (const QN7UploadItem &it : items) {
                kinds.photos += it.kind == QN7ItemKind::photo ? 1 : 0;
                kinds.movies += it.kind == QN7ItemKind::movie ? 1 : 0;
                ++kinds.files;
            }
            if (!(model.kindCounts() == kinds))
                QFAIL(qPrintable("kind counts differ after step " + QString::number(step) + " " + what));
            QString firstFailure;
            const QN7UploadCounts counted = QN7UploadHealth::count(queue.rows(), &firstFailure);
            const QN7UploadQueue::RowCounts rc = queue.rowCounts();
            int lone = 0;
            for (const QN7UploadItem &it : items)
                lone +=
                    it.kind == QN7ItemKind::movieThumbnail && it.state.kind() == QN7ItemState::Kind::waitingForMovie;
            if (rc.sending != counted.sending || rc.waiting != counted.waiting || rc.failed != counted.failed ||
                rc.firstFailure != firstFailure || rc.loneThumbnails != lone)
                QFAIL(qPrintable("the queue's counts differ from the rows' after step " + QString::number(step) + " " +
                                 what));
            for (int r = 0; r < model.rowCount(); ++r) {
                const QN7ForUploadsModel::Entry &e = model.entries().at(r);
                if (e.kind == QN7ForUploadsModel::Entry::Kind::row && model.rowOf(e.row.item.id) != r)
                    QFAIL(qPrintable("rowOf is wrong after step " + QString::number(step) + " " + what));
                int header = -1;
                for (int h = r; h >= 0 && header < 0; --h)
                    if (model.entries().at(h).kind != QN7ForUploadsModel::Entry::Kind::row)
                        header = h;
                if (model.headerRowAtOrAbove(r) != header)
                    QFAIL(qPrintable("headerRowAtOrAbove is wrong after step " + QString::number(step) + " " + what));
            }
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(ownResets.count(), sourceResets.count());
        // Not every frame took the diff.
        if (oncePerFrame)
            QVERIFY(QN7ForUploadsModelTesting::framesFollowed(model) > 0);
    }
};

QTEST_MAIN(tst_QN7ForUploadsModel)
#include "tst_QN7ForUploadsModel.moc"
