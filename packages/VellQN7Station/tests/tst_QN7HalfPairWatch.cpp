// The half-pair watch over a real, paused queue: when a waiting half is flagged, how a thumbnail
// whose movie is already done is told apart, the one thumbnail attempt for a waiting movie, and
// the flag going when the partner comes.

#include "QN7HalfPairWatch.h"
#include "QN7UploadQueue.h"
#include "TestFiles.h"
#include "TestQueue.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestFiles::write;

struct Fixture {
    QTemporaryDir dir;
    QString up = dir.filePath("up");
    QString done = dir.filePath("done");
    std::unique_ptr<QN7UploadQueue> queue;
    std::unique_ptr<QN7HalfPairWatch> watch;
    QStringList lines; // "<level> <text>"

    Fixture()
    {
        QDir().mkpath(up);
        QDir().mkpath(done);
    }
    // A paused queue lists the folder but sends nothing.
    QN7HalfPairWatch &start(int waitMs)
    {
        queue = std::make_unique<QN7UploadQueue>(TestQueue::localConfig(QUrl("http://127.0.0.1:9"), up, done));
        watch = std::make_unique<QN7HalfPairWatch>(queue.get(), [this](QN7UploadLogLevel level, const QString &line) {
            lines << toString(level) + " " + line;
        });
        // The helper is not asked to take long: a movie of junk fails at once.
        watch->setTiming(waitMs, 5000);
        queue->kick();
        watch->start();
        return *watch;
    }
    QString flag(const QString &path) const
    {
        const auto it = watch->flags().constFind(path);
        return it == watch->flags().cend() ? QStringLiteral("none") : toString(*it);
    }
    int linesContaining(const QString &text) const { return int(lines.filter(text).size()); }
};

} // namespace

class TestQN7HalfPairWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thumbnailIsFlaggedOnceItsWaitEnds_data();
    void thumbnailIsFlaggedOnceItsWaitEnds();
    void waitingMovieGetsOneThumbnailAttempt();
    void partnerArrivingClearsTheFlag();
};

void TestQN7HalfPairWatch::thumbnailIsFlaggedOnceItsWaitEnds_data()
{
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QString>("movieInDone");
    QTest::addColumn<QString>("flag");

    QTest::newRow("lone thumbnail") << "clip.mp4.jpg" << QString() << "incomplete";
    QTest::newRow("its movie already done") << "clip.mp4.jpg"
                                            << "clip.mp4"
                                            << "movieAlreadyDone";
    QTest::newRow("its movie done in the same subfolder") << "2024/clip.mov.JPG"
                                                          << "2024/clip.mov"
                                                          << "movieAlreadyDone";
    QTest::newRow("a movie of that name done in another folder") << "2024/clip.mov.JPG"
                                                                 << "clip.mov"
                                                                 << "incomplete";
}

void TestQN7HalfPairWatch::thumbnailIsFlaggedOnceItsWaitEnds()
{
    QFETCH(QString, thumbnail);
    QFETCH(QString, movieInDone);
    QFETCH(QString, flag);
    Fixture f;
    const QString path = f.up + "/" + thumbnail;
    write(path);
    if (!movieInDone.isEmpty())
        write(f.done + "/" + movieInDone);

    QN7HalfPairWatch &watch = f.start(1500);
    QSignalSpy changes(&watch, &QN7HalfPairWatch::flagsChanged);
    // Seen, but not flagged before its wait has ended.
    QTRY_VERIFY_WITH_TIMEOUT(f.queue->waitingHalves().contains(path), 10000);
    QTest::qWait(300);
    QCOMPARE(f.flag(path), "none");
    QTRY_COMPARE_WITH_TIMEOUT(f.flag(path), flag, 10000);
    QCOMPARE(changes.size(), 1);
    // Said once, however often the watch sweeps.
    QTest::qWait(300);
    QCOMPARE(f.linesContaining("waits for its movie"), flag == "movieAlreadyDone" ? 1 : 0);
    QCOMPARE(changes.size(), 1);
}

void TestQN7HalfPairWatch::waitingMovieGetsOneThumbnailAttempt()
{
    Fixture f;
    const QString movie = f.up + "/clip.mp4";
    write(movie, "not a movie");
    QN7HalfPairWatch &watch = f.start(200);

    QTRY_COMPARE_WITH_TIMEOUT(f.flag(movie), "cantMakeThumbnail", 20000);
    QCOMPARE(f.linesContaining("error can't make a thumbnail for clip.mp4: "), 1);
    // No second attempt while the movie keeps waiting.
    QTest::qWait(500);
    QCOMPARE(f.linesContaining("can't make a thumbnail"), 1);
    QCOMPARE(f.flag(movie), "cantMakeThumbnail");
    QVERIFY(!QFile::exists(movie + ".jpg"));
    Q_UNUSED(watch);
}

void TestQN7HalfPairWatch::partnerArrivingClearsTheFlag()
{
    Fixture f;
    const QString thumbnail = f.up + "/clip.mp4.jpg";
    write(thumbnail);
    QN7HalfPairWatch &watch = f.start(200);
    QTRY_COMPARE_WITH_TIMEOUT(f.flag(thumbnail), "incomplete", 10000);

    QSignalSpy changes(&watch, &QN7HalfPairWatch::flagsChanged);
    write(f.up + "/clip.mp4");
    f.queue->kick();
    QTRY_VERIFY_WITH_TIMEOUT(watch.flags().isEmpty(), 10000);
    QCOMPARE(changes.size(), 1);
}

QTEST_GUILESS_MAIN(TestQN7HalfPairWatch)
#include "tst_QN7HalfPairWatch.moc"
