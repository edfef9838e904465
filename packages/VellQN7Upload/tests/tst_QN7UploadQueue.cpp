// The queue end to end, against a real HTTP server on 127.0.0.1.

#include "QN7UploadQueue.h"
#include "QN7UploadQueue_p.h"
#include "QueueFixture.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestQueue.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray okAnswer = "<response><status>OK</status><message>Saved</message><host>web3</host></response>";

using TestFiles::write;

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using Fixture = QueueFixture;

int doneCount(const QN7UploadQueue &q)
{
    return int(q.recentlyDone().size());
}

} // namespace

class TestQN7UploadQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestQueue::failOnPassFaults(); }
    void newQueueDoesNothingUntilAsked();
    void photosAndMoviePairsLandInDone();
    void failedFileIsRetriedAfterTheDelay();
    void settledFileGoesAtTheStableTimeNotAtTheNextScan();
    void keepBothNumbersAPairAlike();
    void limitsHold();
    void pausedQueueListsButSendsNothing();
    void growingFileWaits();
    void unreadableFolderIsReportedOnce();
    void doneFolderInsideUploadFolderSendsNothing();
    void unsendableNamesAreLeftAndLoggedOnce();
    void runSwitchAndLimitsLog();
    void listingOfAChangedFolderIsFollowedByANewOne();
    void configAssignment();
    void smallChangesPatchLargeOnesRebuild();
    void discardedQueueDropsItsUploads();
    void postLineShowsTheEndpointWithoutUserInfo();
    void fileRewrittenWhileSentStaysAndGoesAgainWhole();
    void startSendsWhatTheLastListingKnewBeforeItsWalk();
    void startLeavesWhatChangedOrWentSinceTheListing();
    void dueFileGoesWithoutWaitingForTheNextWalk();
};

namespace {

// Records, for each upload as it starts, how many listings had begun by then.
void recordListingsAtStart(QN7UploadQueuePrivate *d, QList<quint64> *listingsAtStart, QStringList *sent = nullptr)
{
    d->uploader = [d, listingsAtStart, sent](const QN7Job &job, const QN7UploadConfig &c, QN7HttpClient *client,
                                             QObject *context, std::function<void(qint64, qint64)> progress,
                                             QN7UploadJob::Finished finished) {
        *listingsAtStart << d->relistGeneration;
        if (sent)
            *sent << job.primary.name;
        QN7UploadJob::wireUpload(job, c, client, d->uploadOptions, context, std::move(progress), std::move(finished));
    };
}

} // namespace

void TestQN7UploadQueue::newQueueDoesNothingUntilAsked()
{
    Fixture f;
    write(f.up + "/a.jpg");
    QN7UploadQueue &q = f.make(f.config());
    QCoreApplication::processEvents();
    QVERIFY(q.rows().isEmpty());
    QVERIFY(q.isIdle());
    QCOMPARE(f.server.requestCount(), 0);
}

void TestQN7UploadQueue::photosAndMoviePairsLandInDone()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    write(f.up + "/2024/a_1.jpg", "photo-a");
    write(f.up + "/2024/x/b.png", "photo-b");
    write(f.up + "/clip.mp4", "movie");
    write(f.up + "/clip.mp4.jpg", "thumb");
    QN7UploadQueue &q = f.make(f.config());
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 4, 20000);

    QCOMPARE(read(f.done + "/2024/a_1.jpg"), "photo-a");
    QCOMPARE(read(f.done + "/2024/x/b.png"), "photo-b");
    QCOMPARE(read(f.done + "/clip.mp4"), "movie");
    QCOMPARE(read(f.done + "/clip.mp4.jpg"), "thumb");
    QVERIFY(!QFile::exists(f.up + "/2024/a_1.jpg"));
    QCOMPARE(f.server.requestCount(), 3);

    const QString base = f.server.url().toString();
    QVERIFY2(f.logged("QN7 POST photo a_1.jpg code=a -> " + base + "/upload"), qPrintable(f.lines.join('\n')));
    QVERIFY(f.logged("QN7 OK a_1.jpg -> done (server: Saved @ web3)"));
    QVERIFY(f.logged("QN7 POST movie clip.mp4 + clip.mp4.jpg code=clip -> " + base + "/upload/video"));
    QVERIFY(f.logged("QN7 OK clip.mp4 + clip.mp4.jpg -> done (server: Saved @ web3)"));
    QCOMPARE(f.count("QN7 FAIL"), 0);

    // The movie went with its thumbnail in one request.
    bool pairSent = false;
    for (const auto &r : f.server.requests())
        if (r.target == "/upload/video")
            pairSent = r.body.contains("name=\"videofile\"; filename=\"clip.mp4\"") &&
                       r.body.contains("name=\"imgfile\"; filename=\"clip.mp4.jpg\"");
    QVERIFY(pairSent);

    // Done rows follow the file rows, newest first, with their names in the upload folder.
    QTRY_COMPARE(q.rows().size(), 4);
    for (const QN7UploadItem &row : q.rows())
        QVERIFY(row.state.kind() == QN7ItemState::Kind::done);
    QCOMPARE(q.rows(), q.recentlyDone());
    QStringList ids;
    for (const QN7UploadItem &row : q.recentlyDone())
        ids << row.id;
    QVERIFY(ids.contains(f.done + "/2024/x/b.png"));
    QVERIFY(q.recentlyDone().first().lastAttempt.has_value());
}

void TestQN7UploadQueue::failedFileIsRetriedAfterTheDelay()
{
    Fixture f;
    f.server.enqueueAnswer(TestHttpServer::Answer::plain(401));
    f.server.enqueueAnswer(
        TestHttpServer::Answer::xml(200, "<r><status>ERROR</status><message>bad\ncode</message></r>"));
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    write(f.up + "/a.jpg");
    QN7UploadQueue &q = f.make(f.config());

    // Catch the row while it shows the first failure.
    bool sawFailedRow = false;
    connect(q.model(), &QAbstractItemModel::dataChanged, this, [&] {
        for (const QN7UploadItem &row : q.rows())
            if (row.state == QN7ItemState::failed("HTTP 401") && row.nextAttempt && row.lastAttempt)
                sawFailedRow = true;
    });
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 20000);
    QVERIFY(sawFailedRow);
    QCOMPARE(f.server.requestCount(), 3);
    QVERIFY2(f.logged("QN7 FAIL a.jpg: HTTP 401"), qPrintable(f.lines.join('\n')));
    // The service's text travels on one log line.
    QVERIFY(f.logged("QN7 FAIL a.jpg: ERROR: bad\\ncode"));
    QVERIFY(f.logged("QN7 OK a.jpg -> done"));
    QCOMPARE(f.count("QN7 POST photo a.jpg"), 3);
    QVERIFY(QN7UploadQueuePrivate::get(&q)->retries.failures().isEmpty());
}

void TestQN7UploadQueue::keepBothNumbersAPairAlike()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    write(f.done + "/clip.mp4", "old movie");
    write(f.done + "/a.jpg", "old a");
    write(f.up + "/clip.mp4", "m");
    write(f.up + "/clip.mp4.jpg", "t");
    write(f.up + "/a.jpg", "new a");
    QN7UploadConfig c = f.config();
    c.doneCollision = QN7DoneCollision::keepBoth;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 3, 20000);
    QCOMPARE(read(f.done + "/clip-1.mp4"), "m");
    QCOMPARE(read(f.done + "/clip-1.mp4.jpg"), "t");
    QCOMPARE(read(f.done + "/clip.mp4"), "old movie");
    QCOMPARE(read(f.done + "/a-1.jpg"), "new a");
    QVERIFY2(f.logged(QString::fromUtf8("QN7 clip.mp4 + clip.mp4.jpg already in done — kept both, saved as "
                                        "clip-1.mp4 + clip-1.mp4.jpg")),
             qPrintable(f.lines.join('\n')));
    QVERIFY(f.logged(QString::fromUtf8("QN7 a.jpg already in done — kept both, saved as a-1.jpg")));
    QStringList names;
    for (const QN7UploadItem &row : q.recentlyDone())
        names << row.fileName;
    names.sort();
    QCOMPARE(names, QStringList({"a.jpg", "clip.mp4", "clip.mp4.jpg"}));
}

void TestQN7UploadQueue::limitsHold()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    f.server.setHoldAnswers(true);
    for (int i = 0; i < 6; ++i)
        write(f.up + QString("/p%1.jpg").arg(i));
    for (int i = 0; i < 3; ++i) {
        write(f.up + QString("/m%1.mp4").arg(i));
        write(f.up + QString("/m%1.mp4.jpg").arg(i));
    }
    QN7UploadConfig c = f.config();
    c.maxConcurrentPhotos = 3;
    c.maxConcurrentMovies = 1;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);

    auto left = [&](const QString &pattern) { return int(QDir(f.up).entryList({pattern}, QDir::Files).size()); };
    for (int released = 0; released < 9; ++released) {
        const int expected = std::min(left("p*.jpg"), 3) + std::min(left("m?.mp4"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.heldCount(), expected, 20000);
        QCOMPARE(QN7UploadQueuePrivate::get(&q)->jobs.size(), qsizetype(expected));
        const int before = doneCount(q);
        QCOMPARE(f.server.releaseHeld(1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(doneCount(q) > before, 20000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 12, 20000);
    QCOMPARE(f.server.maxInFlight(), 4);
    // At the start three photos and one movie ran together.
    const auto requests = f.server.requests();
    QCOMPARE(requests.size(), 9);
    int photos = 0, movies = 0;
    for (int i = 0; i < 4; ++i)
        (requests.at(i).target == "/upload/video" ? movies : photos)++;
    QCOMPARE(photos, 3);
    QCOMPARE(movies, 1);
}

void TestQN7UploadQueue::pausedQueueListsButSendsNothing()
{
    Fixture f;
    write(f.up + "/a.jpg");
    write(f.up + "/clip.mp4");
    QN7UploadQueue &q = f.make(f.config());
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(q.rows().size(), 2);
    QVERIFY(q.rows().at(0).state.kind() == QN7ItemState::Kind::queued);
    QVERIFY(q.rows().at(1).state.kind() == QN7ItemState::Kind::waitingForThumbnail);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(f.server.requestCount(), 0);
    QVERIFY(f.lines.isEmpty());
}

void TestQN7UploadQueue::growingFileWaits()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    QN7UploadConfig c = f.config();
    c.stableSeconds = 1.5;
    c.scanIntervalSeconds = 0.5;
    QN7UploadQueue &q = f.make(c);
    write(f.up + "/big.jpg", "start");
    QFile grow(f.up + "/big.jpg");
    QVERIFY(grow.open(QIODevice::Append));
    QTimer appender;
    appender.setInterval(100);
    connect(&appender, &QTimer::timeout, this, [&] {
        grow.write("more");
        grow.flush();
    });
    appender.start();
    q.setRunning(true);
    // While it grows, it is listed but never sent.
    QTRY_VERIFY_WITH_TIMEOUT(grow.size() > 120, 20000);
    QCOMPARE(q.rows().size(), 1);
    QCOMPARE(f.server.requestCount(), 0);
    QVERIFY(!QN7UploadQueuePrivate::get(&q)->index.stableSet().contains(f.up + "/big.jpg"));
    appender.stop();
    const qint64 finalSize = grow.size();
    grow.close();
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 20000);
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(QFileInfo(f.done + "/big.jpg").size(), finalSize);
}

void TestQN7UploadQueue::settledFileGoesAtTheStableTimeNotAtTheNextScan()
{
    // The scan interval is an hour: only the listing asked for when the file can first count
    // as stable can send it.
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    QN7UploadConfig c = f.config();
    c.stableSeconds = 0.4;
    c.scanIntervalSeconds = 3600;
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    QVERIFY(ended.wait());
    write(f.up + "/late.jpg", "late");
    q.kick(); // as the folder watcher does
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 15000);
    QCOMPARE(f.server.requestCount(), 1);
    QVERIFY(QFile::exists(f.done + "/late.jpg"));

    // Paused, nothing is listed on its own.
    q.setRunning(false);
    write(f.up + "/paused.jpg", "paused");
    q.kick();
    QVERIFY(ended.wait());
    QTest::qWait(800);
    QCOMPARE(f.server.requestCount(), 1);
    QVERIFY(QFile::exists(f.up + "/paused.jpg"));
}

void TestQN7UploadQueue::unreadableFolderIsReportedOnce()
{
    Fixture f;
    const QString up = f.dir.path() + "/notAFolder";
    write(up, "a regular file in the folder's place");
    QN7UploadConfig c = f.config();
    c.forUploadFolder = QUrl::fromLocalFile(up);
    QN7UploadQueue &q = f.make(c);
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    for (int i = 0; i < 3; ++i) {
        q.kick();
        QVERIFY(ended.wait());
    }
    const QString error = QString::fromLocal8Bit(strerror(ENOTDIR));
    QCOMPARE(f.count("QN7 cannot list "), 1);
    QVERIFY(f.logged("QN7 cannot list " + up + QString::fromUtf8(" — ") + error + " (POSIX 20)"));
    QCOMPARE(q.sourceFolderProblem(), std::optional<QString>("Can't read " + up + QString::fromUtf8(" — ") + error));

    QVERIFY(QFile::remove(up));
    QDir().mkpath(up);
    for (int i = 0; i < 2; ++i) {
        q.kick();
        QVERIFY(ended.wait());
    }
    QCOMPARE(f.count("QN7 notAFolder readable again"), 1);
    QCOMPARE(f.count("QN7 cannot list "), 1);
    QCOMPARE(q.sourceFolderProblem(), std::nullopt);
}

void TestQN7UploadQueue::doneFolderInsideUploadFolderSendsNothing()
{
    Fixture f;
    write(f.up + "/a.jpg");
    write(f.up + "/done/old.jpg");
    QN7UploadConfig c = f.config();
    c.doneFolder = QUrl::fromLocalFile(f.up + "/done");
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_VERIFY(q.sourceFolderProblem().has_value());
    QVERIFY(q.sourceFolderProblem()->startsWith("Can't use " + f.up + "/done"));
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QVERIFY(ended.wait());
    // Listed (outside the done folder's tree) but never sent.
    QCOMPARE(q.rows().size(), 1);
    QCOMPARE(q.rows().first().fileName, "a.jpg");
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(f.count("QN7 not sending: the done folder lies inside the upload folder"), 1);
    QVERIFY(QFile::exists(f.up + "/a.jpg"));
}

void TestQN7UploadQueue::unsendableNamesAreLeftAndLoggedOnce()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    write(f.up + "/bad\nname.jpg");
    write(f.up + "/good.jpg");
    QN7UploadQueue &q = f.make(f.config());
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 20000);
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(f.count("QN7 left in place"), 1);
    QVERIFY(
        f.logged("QN7 left in place, name not valid UTF-8 or holds a control character: " + f.up + "/bad\\nname.jpg"));
    QVERIFY(QFile::exists(f.up + "/bad\nname.jpg"));
    QCOMPARE(f.server.requestCount(), 1);
}

void TestQN7UploadQueue::runSwitchAndLimitsLog()
{
    Fixture f;
    QN7UploadQueue &q = f.make(f.config());
    q.setRunning(true);
    q.setRunning(true);
    q.setMaxConcurrentPhotos(0);
    q.setMaxConcurrentPhotos(1);
    q.setMaxConcurrentMovies(5);
    q.setDoneCollision(QN7DoneCollision::replace);
    q.setDoneCollision(QN7DoneCollision::replace);
    q.setImportCollision(QN7ImportCollision::skip);
    q.setRunning(false);
    QCOMPARE(f.lines, QStringList({"QN7 queue started", "QN7 photos at once: 1", "QN7 movies at once: 5",
                                   "QN7 name already in done: replace", "QN7 drop of a waiting name: skip",
                                   "QN7 queue paused"}));
    QCOMPARE(q.maxConcurrentPhotos(), 1);
}

void TestQN7UploadQueue::listingOfAChangedFolderIsFollowedByANewOne()
{
    Fixture f;
    const QString other = f.dir.path() + "/other";
    write(f.up + "/old.jpg");
    write(other + "/new.jpg");
    QN7UploadQueue &q = f.make(f.config());
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QCoreApplication::processEvents(); // the pass starts and its listing runs on a worker
    QVERIFY(!q.isIdle());
    QN7UploadConfig c = f.config();
    c.forUploadFolder = QUrl::fromLocalFile(other);
    q.setConfig(c); // the running listing's result can only arrive after this
    QVERIFY(ended.wait());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(q.rows().size(), 1);
    QCOMPARE(q.rows().first().id, other + "/new.jpg");
}

void TestQN7UploadQueue::configAssignment()
{
    Fixture f;
    write(f.up + "/a.jpg");
    QN7UploadQueue &q = f.make(f.config());
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    QSignalSpy configChanged(&q, &QN7UploadQueue::configChanged);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(QN7UploadQueuePrivate::get(&q)->index.entries().size(), 1);
    // The same folder written differently keeps the index; an equal configuration notifies
    // nobody.
    QN7UploadConfig c = f.config();
    c.forUploadFolder = QUrl::fromLocalFile(f.up + "/./");
    q.setConfig(c);
    QCOMPARE(QN7UploadQueuePrivate::get(&q)->index.entries().size(), 1);
    QCOMPARE(configChanged.count(), 1);
    q.setConfig(c);
    QCOMPARE(configChanged.count(), 1);
    // Another folder forgets the index.
    c.forUploadFolder = QUrl::fromLocalFile(f.dir.path());
    q.setConfig(c);
    QVERIFY(QN7UploadQueuePrivate::get(&q)->index.entries().isEmpty());
    // Progress objects: one per file until the file leaves.
    const auto a = q.progressObject(f.up + "/a.jpg");
    QCOMPARE(q.progressObject(f.up + "/a.jpg"), a);
}

void TestQN7UploadQueue::smallChangesPatchLargeOnesRebuild()
{
    Fixture f;
    for (int i = 0; i < 150; ++i)
        write(f.up + QString("/old%1.jpg").arg(i));
    QN7UploadQueue &q = f.make(f.config());
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    QSignalSpy resets(q.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(q.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(q.model(), &QAbstractItemModel::rowsRemoved);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(resets.count(), 1); // a first listing always replaces
    QCOMPARE(q.rows().size(), 150);

    // 150 gone and 50 new: patched row by row.
    for (int i = 0; i < 150; ++i)
        QFile::remove(f.up + QString("/old%1.jpg").arg(i));
    for (int i = 0; i < 50; ++i)
        write(f.up + QString("/new%1.jpg").arg(i));
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(removes.count(), 150);
    QCOMPARE(inserts.count(), 50);
    QCOMPARE(q.rows().size(), 50);

    // 50 gone and 151 new: replaced and rebuilt once.
    for (int i = 0; i < 50; ++i)
        QFile::remove(f.up + QString("/new%1.jpg").arg(i));
    for (int i = 0; i < 151; ++i)
        write(f.up + QString("/more%1.jpg").arg(i));
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(resets.count(), 2);
    QCOMPARE(inserts.count(), 50);
    QCOMPARE(q.rows().size(), 151);
}

void TestQN7UploadQueue::discardedQueueDropsItsUploads()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
    f.server.setHoldAnswers(true);
    write(f.up + "/a.jpg");
    QN7UploadQueue &q = f.make(f.config());
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.server.heldCount(), 1, 20000);
    f.queue.reset();
    f.server.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.server.inFlight(), 0, 20000);
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(f.up + "/a.jpg"));
    QVERIFY(!QFile::exists(f.done + "/a.jpg"));
    QCOMPARE(f.count("QN7 OK"), 0);
    QCOMPARE(f.count("QN7 FAIL"), 0);
}

void TestQN7UploadQueue::postLineShowsTheEndpointWithoutUserInfo()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    write(f.up + "/a.jpg");
    QN7UploadConfig c = f.config();
    c.baseURL = QUrl(QStringLiteral("http://user:secret@127.0.0.1:%1/my api/").arg(f.server.port()));
    QN7UploadQueue &q = f.make(c);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 20000);
    QVERIFY2(
        f.logged(
            QStringLiteral("QN7 POST photo a.jpg code=a -> http://127.0.0.1:%1/my%20api/upload").arg(f.server.port())),
        qPrintable(f.lines.join('\n')));
    QVERIFY(!f.lines.join('\n').contains("secret"));
}

void TestQN7UploadQueue::fileRewrittenWhileSentStaysAndGoesAgainWhole()
{
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    f.server.setHoldAnswers(true);
    write(f.up + "/a.jpg", QByteArray(200000, '1'));
    QN7UploadQueue &q = f.make(f.config());
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.server.heldCount(), 1, 20000);
    const QByteArray second = QByteArray(250000, '2');
    write(f.up + "/a.jpg", second);
    f.server.setHoldAnswers(false);
    f.server.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 1, 20000);
    QVERIFY2(f.logged("QN7 FAIL a.jpg: File error: a.jpg changed while it was being sent"),
             qPrintable(f.lines.join('\n')));
    QCOMPARE(read(f.done + "/a.jpg"), second);
    QCOMPARE(f.server.requestCount(), 2);
    QVERIFY(f.server.requests().last().body.contains(second));
}

void TestQN7UploadQueue::startSendsWhatTheLastListingKnewBeforeItsWalk()
{
    // The paused queue has listed its folder (as the station's folder watch makes it): the start
    // sends those files at once, and the walk the start asks for runs behind the uploads.
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    for (int i = 0; i < 6; ++i)
        write(f.up + QStringLiteral("/p%1.jpg").arg(i), "photo " + QByteArray::number(i));
    QN7UploadConfig c = f.config();
    c.scanIntervalSeconds = 3600;
    QN7UploadQueue &q = f.make(c);
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QVERIFY(ended.wait());
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&q);
    const quint64 listings = d->relistGeneration;
    QList<quint64> listingsAtStart;
    recordListingsAtStart(d, &listingsAtStart);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 6, 15000);
    QCOMPARE(listingsAtStart.size(), 6);
    QCOMPARE(listingsAtStart.first(), listings);
    // The walk still came, and nothing went twice.
    QTRY_VERIFY_WITH_TIMEOUT(d->relistGeneration > listings && !d->pass.listing(), 15000);
    QCOMPARE(f.server.requestCount(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(read(f.done + QStringLiteral("/p%1.jpg").arg(i)), "photo " + QByteArray::number(i));
}

void TestQN7UploadQueue::startLeavesWhatChangedOrWentSinceTheListing()
{
    // Between the paused listing and the start, one photo is rewritten and one deleted: the
    // start sends neither of them as it was listed. The rewritten one goes once it has held
    // still for the stable time, with its new bytes; the deleted one is dropped, never failed.
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    write(f.up + "/a.jpg", "a as listed");
    write(f.up + "/b.jpg", "b as listed");
    write(f.up + "/c.jpg", "c as listed");
    QN7UploadConfig c = f.config();
    c.stableSeconds = 0.3;
    c.scanIntervalSeconds = 3600;
    QN7UploadQueue &q = f.make(c);
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&q);
    QSignalSpy ended(&q, &QN7UploadQueue::idle);
    q.kick();
    QVERIFY(ended.wait());
    QTest::qWait(400);
    q.kick();
    QVERIFY(ended.wait());
    QCOMPARE(d->index.stableSet().size(), 3);

    write(f.up + "/b.jpg", "b rewritten after the listing");
    QVERIFY(QFile::remove(f.up + "/c.jpg"));
    QList<quint64> listingsAtStart;
    QStringList sent;
    recordListingsAtStart(d, &listingsAtStart, &sent);
    const QN7Nanos started = qn7MonotonicNow();
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 2, 15000);
    QCOMPARE(sent, QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(f.server.requestCount(), 2);
    QCOMPARE(read(f.done + "/a.jpg"), "a as listed");
    QCOMPARE(read(f.done + "/b.jpg"), "b rewritten after the listing");
    // b.jpg waited its stable time from when its change was seen.
    const QN7SizeRecord none;
    QVERIFY(d->index.sizeSeen().value(f.up + "/b.jpg", none) == none);
    QVERIFY(qn7MonotonicNow() - started >= QN7Nanos(300) * 1000000);
    QCOMPARE(f.count("QN7 FAIL"), 0);
    QVERIFY(!d->index.contains(f.up + "/c.jpg"));
    QVERIFY(!QFile::exists(f.done + "/c.jpg"));
}

void TestQN7UploadQueue::dueFileGoesWithoutWaitingForTheNextWalk()
{
    // A file first listed at the start is sent once it has held still for the stable time: a
    // look at it then is enough, the second walk of the folder runs behind the upload. A file
    // that changed meanwhile is not sent until it has held still again.
    Fixture f;
    f.server.setDefaultAnswer(TestHttpServer::Answer::xml(200, okAnswer));
    write(f.up + "/still.jpg", "still");
    write(f.up + "/moving.jpg", "moving");
    QN7UploadConfig c = f.config();
    c.stableSeconds = 0.5;
    c.scanIntervalSeconds = 3600;
    QN7UploadQueue &q = f.make(c);
    QN7UploadQueuePrivate *d = QN7UploadQueuePrivate::get(&q);
    QList<quint64> listingsAtStart;
    QStringList sent;
    recordListingsAtStart(d, &listingsAtStart, &sent);
    q.setRunning(true);
    QTRY_COMPARE_WITH_TIMEOUT(d->relistGeneration, quint64(1), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(d->pass.hasListed(), 5000);
    write(f.up + "/moving.jpg", "moving on");
    QTRY_COMPARE_WITH_TIMEOUT(doneCount(q), 2, 15000);
    QCOMPARE(sent, QStringList({"still.jpg", "moving.jpg"}));
    QCOMPARE(listingsAtStart.first(), quint64(1));
    QCOMPARE(read(f.done + "/moving.jpg"), "moving on");
    QCOMPARE(f.server.requestCount(), 2);
}

QTEST_GUILESS_MAIN(TestQN7UploadQueue)
#include "tst_QN7UploadQueue.moc"
