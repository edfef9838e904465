// Random sequences of index patches and job starts and ends. After every step the rows must be
// what a rebuild from the index gives, and a list model following the row signals must hold the
// same rows.

#include "QN7UploadQueue.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Entry = QN7UploadQueue::Entry;

namespace {

struct PendingJob {
    QString key;
    std::function<void(const QN7UploadOutcome &)> finished;
};

const QStringList names{
    "a.jpg",        "B.jpg",         "sub/c.jpg",     "sub.jpg",      "clip.mp4",     "clip.mp4.jpg",
    "clip.mp4.jpeg", "Clip.MP4",     "Clip.MP4.jpg",  "sub/m.mov",    "sub/m.mov.jpg", "x-1.jpg",
    "x.jpg",        "z/y/w.png",     "z/y/v.mp4",     "z/y/v.mp4.jpg", "é.jpg",        "e\u0301x.jpg",
    "lone.mp4.jpg", "lone2.m4v",
};

QN7ItemKind kindOf(const QString &rel)
{
    const QString l = rel.toLower();
    if (l.endsWith(".mp4") || l.endsWith(".mov") || l.endsWith(".m4v"))
        return QN7ItemKind::movie;
    if (l.endsWith(".mp4.jpg") || l.endsWith(".mp4.jpeg") || l.endsWith(".mov.jpg"))
        return QN7ItemKind::movieThumbnail;
    return QN7ItemKind::photo;
}

} // namespace

class TestQN7QueueRandomPatches : public QObject {
    Q_OBJECT

private slots:
    void rowsStayEqualToARebuild_data();
    void rowsStayEqualToARebuild();
    void doneRowsKeepTheNewestHundred();
    void progressObjectsGoWithTheirFiles();
};

void TestQN7QueueRandomPatches::rowsStayEqualToARebuild_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestQN7QueueRandomPatches::rowsStayEqualToARebuild()
{
    QFETCH(quint32, seed);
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
    config.maxConcurrentPhotos = 2;
    config.maxConcurrentMovies = 1;
    config.doneCollision = rng.bounded(2) ? QN7DoneCollision::keepBoth : QN7DoneCollision::replace;

    QN7UploadQueue queue(config);
    QList<PendingJob> pending;
    queue.setUploader([&pending](const QN7UploadQueue::Job &job, const QN7UploadConfig &, QN7HttpClient *,
                                 QObject *, std::function<void(qint64, qint64)>,
                                 std::function<void(const QN7UploadOutcome &)> finished) {
        pending << PendingJob{job.key(), std::move(finished)};
    });

    // A model's copy of the rows, kept only through the row signals.
    QList<QN7UploadItem> mirror;
    connect(&queue, &QN7UploadQueue::rowsInserted, this, [&](int a, int b) {
        for (int i = a; i <= b; ++i)
            mirror.insert(i, queue.rows().at(i));
    });
    connect(&queue, &QN7UploadQueue::rowsRemoved, this, [&](int a, int b) { mirror.remove(a, b - a + 1); });
    connect(&queue, &QN7UploadQueue::rowChanged, this, [&](int i) { mirror[i] = queue.rows().at(i); });
    connect(&queue, &QN7UploadQueue::rowsReset, this, [&] { mirror = queue.rows(); });

    QSignalSpy ended(&queue, &QN7UploadQueue::passEnded);
    queue.setRunning(true);
    QVERIFY(ended.wait());

    auto check = [&](const QString &step) {
        QCOMPARE(mirror, queue.rows());
        if (!queue.rowsInSync())
            return;
        const QList<QN7UploadItem> before = queue.rows();
        queue.rebuildRows();
        if (before != queue.rows()) {
            for (qsizetype i = 0; i < std::max(before.size(), queue.rows().size()); ++i) {
                const QString a = i < before.size() ? before.at(i).id + " " + toString(before.at(i).state.kind()) : "-";
                const QString b = i < queue.rows().size() ? queue.rows().at(i).id + " " + toString(queue.rows().at(i).state.kind()) : "-";
                if (a != b)
                    qWarning() << i << a << "vs" << b;
            }
            QFAIL(qPrintable("rows differ from a rebuild after " + step));
        }
        // Every uploading row belongs to a running job; done rows close the list.
        for (const QN7UploadItem &row : queue.rows())
            if (row.state.kind() == QN7ItemState::Kind::uploading)
                QVERIFY(queue.inFlightCount() > 0);
        QCOMPARE(queue.rows().mid(queue.rows().size() - queue.recentlyDone().size()), queue.recentlyDone());
    };

    for (int step = 0; step < 400; ++step) {
        const QString rel = names.at(rng.bounded(int(names.size())));
        const QString path = up + "/" + rel;
        QString what;
        switch (rng.bounded(8)) {
        case 0:
        case 1: { // a file arrives (an import registering it)
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(int(rng.bounded(5)), 'x'));
            f.close();
            queue.fileAdded(path);
            what = "fileAdded " + rel;
            break;
        }
        case 2: // a file leaves
            QFile::remove(path);
            queue.fileRemoved(path);
            what = "fileRemoved " + rel;
            break;
        case 3: // a listing's patch
            queue.insertEntry(Entry::make(path, rel, kindOf(rel), 1, 1));
            what = "insertEntry " + rel;
            break;
        case 4:
            queue.removeEntry(path);
            what = "removeEntry " + rel;
            break;
        case 5:
        case 6: { // jobs start
            if (queue.isProcessing())
                queue.wakeWaiters();
            else
                queue.runPass(false);
            QCoreApplication::processEvents();
            what = "schedule";
            break;
        }
        case 7: { // a job ends
            if (pending.isEmpty())
                continue;
            const PendingJob job = pending.takeAt(rng.bounded(int(pending.size())));
            if (rng.bounded(3) == 0) {
                job.finished(QN7UploadError::http(500));
            } else {
                job.finished(QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt});
                // The move runs on a worker; its end is posted back to this thread.
                QDeadlineTimer deadline(10000);
                while (queue.isInFlight(job.key) && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
                QVERIFY(!queue.isInFlight(job.key));
            }
            QCoreApplication::processEvents();
            what = "job end " + job.key.mid(up.size() + 1);
            break;
        }
        }
        check(QString::number(step) + " " + what);
        if (QTest::currentTestFailed())
            return;
    }
}

namespace {

struct HandDriven {
    QTemporaryDir dir;
    QString up;
    QList<PendingJob> pending;
    std::unique_ptr<QN7UploadQueue> queue;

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
        queue->setUploader([this](const QN7UploadQueue::Job &job, const QN7UploadConfig &, QN7HttpClient *,
                                  QObject *, std::function<void(qint64, qint64)> progress,
                                  std::function<void(const QN7UploadOutcome &)> finished) {
            progress(10, 100);
            pending << PendingJob{job.key(), std::move(finished)};
        });
    }

    void add(const QString &name)
    {
        QFile f(up + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        queue->fileAdded(up + "/" + name);
    }

    // Starts what may start and ends every running job with the given outcome.
    void endAll(const QN7UploadOutcome &outcome)
    {
        if (queue->isProcessing())
            queue->wakeWaiters();
        else
            queue->runPass(false);
        QCoreApplication::processEvents();
        const QList<PendingJob> jobs = std::exchange(pending, {});
        for (const PendingJob &job : jobs) {
            job.finished(outcome);
            QDeadlineTimer deadline(10000);
            while (queue->isInFlight(job.key) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
    }
};

} // namespace

void TestQN7QueueRandomPatches::doneRowsKeepTheNewestHundred()
{
    HandDriven h(8);
    QSignalSpy ended(h.queue.get(), &QN7UploadQueue::passEnded);
    h.queue->setRunning(true);
    QVERIFY(ended.wait());
    for (int i = 0; i < 101; ++i)
        h.add(QString("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    const QN7UploadOutcome ok = QN7Wire::Response{QStringLiteral("OK"), std::nullopt, std::nullopt};
    for (int round = 0; round < 20 && h.queue->recentlyDone().size() + h.queue->index().size() == 101
         && !h.queue->index().isEmpty(); ++round)
        h.endAll(ok);
    QVERIFY(h.queue->index().isEmpty());
    QCOMPARE(h.queue->recentlyDone().size(), 100);
    QCOMPARE(h.queue->rows(), h.queue->recentlyDone());
    // Newest first: the oldest done file is the one that fell off.
    QCOMPARE(h.queue->recentlyDone().last().fileName, "p001.jpg");
    QVERIFY(h.queue->recentlyDone().first().id.endsWith("/done/p100.jpg"));
}

void TestQN7QueueRandomPatches::progressObjectsGoWithTheirFiles()
{
    HandDriven h(1);
    QSignalSpy ended(h.queue.get(), &QN7UploadQueue::passEnded);
    h.queue->setRunning(true);
    QVERIFY(ended.wait());
    h.add("a.jpg");
    h.add("b.jpg");
    const auto a = h.queue->progressObject(h.up + "/a.jpg");
    const auto b = h.queue->progressObject(h.up + "/b.jpg");
    QCOMPARE(h.queue->progressObject(h.up + "/b.jpg"), b);
    // b leaves the folder while waiting: its object is let go.
    h.queue->fileRemoved(h.up + "/b.jpg");
    QVERIFY(h.queue->progressObject(h.up + "/b.jpg") != b);
    // a's job reports progress; at its end the object shows none and is let go.
    h.queue->runPass(false);
    QCoreApplication::processEvents();
    QCOMPARE(h.pending.size(), 1);
    QTRY_VERIFY(a->progress().has_value());
    QCOMPARE(a->progress()->bytesSent, 10);
    h.endAll(QN7UploadError::http(500));
    QCOMPARE(a->progress(), std::nullopt);
    QVERIFY(h.queue->progressObject(h.up + "/a.jpg") != a);
}

QTEST_GUILESS_MAIN(TestQN7QueueRandomPatches)
#include "tst_QN7QueueRandomPatches.moc"
