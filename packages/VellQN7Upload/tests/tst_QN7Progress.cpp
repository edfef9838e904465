/*
 * Checks how upload progress travels from raw byte counts to the values that observers see. A
 * delegate thins out frequent reports, and a tracker collects the reports of running jobs,
 * publishes them in batches to one progress object per file and derives a speed from recent
 * samples. The tracker tests follow a job's life: start it, report bytes, flush or update the
 * rate, then end it. Time comes from a clock set by hand, so intervals and speeds can be compared
 * as exact values.
 */
#include "QN7ItemProgress.h"
#include "QN7ProgressDelegate.h"
#include "QN7ProgressTracker.h"

#include <QtTest>

namespace {

// A clock the test sets by hand, in seconds.
struct ManualClock {
    double seconds = 0.0;
    // The returned function keeps a pointer to this object and reads seconds at each call, so a
    // later change takes effect at once. The clock must outlive whatever holds the function; the
    // tests declare it before the delegate or tracker, so it is destroyed after them.
    QN7Clock clock()
    {
        return [this] { return at(seconds); };
    }
    static QN7TimePoint at(double s)
    {
        return QN7TimePoint() + std::chrono::duration_cast<QN7TimePoint::duration>(std::chrono::duration<double>(s));
    }
};

using Events = QList<QList<double>>; // each {time in seconds, bytes sent[, total]}

// The movie and its thumbnail are sent as one job, identified by the movie's URL; the photo is a
// job of its own.
const QUrl movie = QUrl::fromLocalFile("/up/clip.mp4");
const QUrl thumb = QUrl::fromLocalFile("/up/clip.mp4.jpg");
const QUrl photo = QUrl::fromLocalFile("/up/a.jpg");

} // namespace

class tst_QN7Progress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A total of zero or less gives 0 and avoids a division by zero. The result is capped at 1 but
    // has no lower limit: -50 of 200 stays -0.25.
    void fraction_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction");
        QTest::newRow("quarter") << qint64(50) << qint64(200) << 0.25;
        QTest::newRow("no total") << qint64(50) << qint64(0) << 0.0;
        QTest::newRow("negative total") << qint64(50) << qint64(-1) << 0.0;
        QTest::newRow("over") << qint64(300) << qint64(200) << 1.0;
        QTest::newRow("negative sent") << qint64(-50) << qint64(200) << -0.25;
    }
    void fraction()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        QCOMPARE((QN7Progress{sent, total}.fraction()), fraction);
    }

    void throttle_data()
    {
        QTest::addColumn<Events>("events"); // {time, sent, total}
        QTest::addColumn<QList<bool>>("passed");
        // The wait counts from the last report that passed, not from the last one received. After
        // 0 s, those at 0.1 and 0.2 are held back and 0.3 passes; 0.4 and 0.5 are then too early,
        // and 0.6 passes.
        QTest::newRow("0.1 s apart") << Events{{0, 1, 100},   {0.1, 2, 100}, {0.2, 3, 100}, {0.3, 4, 100},
                                               {0.4, 5, 100}, {0.5, 6, 100}, {0.6, 7, 100}}
                                     << QList<bool>{true, false, false, true, false, false, true};
        // The limit itself is enough: 1.25 is exactly 0.25 s after 1 and passes, while 1.49 is
        // only 0.24 s after that.
        QTest::newRow("exactly 0.25 s") << Events{{1, 1, 100}, {1.25, 2, 100}, {1.49, 3, 100}}
                                        << QList<bool>{true, true, false};
        // A report with all bytes sent passes without waiting, even when repeated, so the end of
        // an upload is not lost to the throttle.
        QTest::newRow("final always") << Events{{0, 10, 100}, {0.01, 100, 100}, {0.02, 100, 100}}
                                      << QList<bool>{true, true, true};
        // Zero of zero bytes does not count as finished although both numbers are equal, so the
        // second report is held back.
        QTest::newRow("unknown total throttled")
            << Events{{0, 0, 0}, {0.1, 0, 0}, {0.3, 5, 0}} << QList<bool>{true, false, true};
        // A clock that steps back gives a negative elapsed time, which is below the limit.
        QTest::newRow("clock going back") << Events{{5, 1, 100}, {4, 2, 100}} << QList<bool>{true, false};
    }
    void throttle()
    {
        QFETCH(Events, events);
        QFETCH(QList<bool>, passed);
        ManualClock clock;
        QList<QPair<qint64, qint64>> reports;
        QN7ProgressDelegate delegate([&](qint64 s, qint64 t) { reports.append({s, t}); }, clock.clock());
        QList<bool> actual;
        QList<QPair<qint64, qint64>> expectedReports;
        for (const auto &e : events) {
            clock.seconds = e[0];
            actual << delegate.didSendBodyData(qint64(e[1]), qint64(e[2]));
            // The expected reports follow the returned flags, so the callback must have run
            // exactly when the call returned true, with the numbers unchanged.
            if (actual.last())
                expectedReports.append({qint64(e[1]), qint64(e[2])});
        }
        QCOMPARE(actual, passed);
        QCOMPARE(reports, expectedReports);
    }

    void itemProgressNotifiesOnlyOnChange()
    {
        QN7ItemProgress item;
        QSignalSpy changed(&item, &QN7ItemProgress::progressChanged);
        // A new object already holds no progress, so this call changes nothing. The signals come
        // from 1 of 2, 1 of 3 and the return to no progress; the repeated 1 of 2 adds none.
        item.setProgress(std::nullopt);
        item.setProgress(QN7Progress{1, 2});
        item.setProgress(QN7Progress{1, 2});
        item.setProgress(QN7Progress{1, 3});
        item.setProgress(std::nullopt);
        QCOMPARE(changed.size(), 3);
    }

    void reportsArePublishedInBatches()
    {
        ManualClock clock;
        QN7ProgressTracker tracker(clock.clock(), 20);
        tracker.jobStarted(movie, {movie, thumb});
        const auto movieProgress = tracker.progressObject(movie);
        const auto thumbProgress = tracker.progressObject(thumb);
        QSignalSpy changed(movieProgress.get(), &QN7ItemProgress::progressChanged);
        // No event loop runs during this loop, so the ten reports only collect in the tracker, and
        // the object has not signalled when the loop ends.
        for (int i = 1; i <= 10; ++i) {
            clock.seconds = i * 0.01;
            tracker.onProgress(movie, i * 100, 1000);
        }
        QVERIFY(tracker.isFlushPending());
        QCOMPARE(changed.size(), 0);
        // Waiting runs the event loop, which lets the pending flush happen. One signal for ten
        // reports shows that only the latest value is published, and the thumbnail gets it too
        // although the reports named the movie.
        QVERIFY(changed.wait());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(movieProgress->progress(), (QN7Progress{1000, 1000}));
        QCOMPARE(thumbProgress->progress(), movieProgress->progress());
        QVERIFY(!tracker.isFlushPending());

        // the job ends: objects reset and dropped, later reports change nothing
        tracker.jobEnded(movie, {movie, thumb});
        QCOMPARE(movieProgress->progress(), std::nullopt);
        tracker.onProgress(movie, 5, 1000);
        QVERIFY(!tracker.isFlushPending());
        QCOMPARE(tracker.latestProgress(movie), std::nullopt);
        // The test still holds the old object, so its address cannot be reused and the comparison
        // really shows that a new one was made.
        QVERIFY(tracker.progressObject(movie) != movieProgress);
    }

    void sameObjectUntilTheJobEnds()
    {
        // An object can be asked for before its job starts; it is then empty, and asking again
        // gives the same one.
        QN7ProgressTracker tracker;
        const auto first = tracker.progressObject(photo);
        QCOMPARE(tracker.progressObject(photo), first);
        QCOMPARE(first->progress(), std::nullopt);
    }

    // The speed is the bytes gained in the last 3 s, divided by the time since the burst began.
    // That time is kept between 0.25 s and 3 s, so the first moments of an upload do not give huge
    // values.
    void speed_data()
    {
        QTest::addColumn<Events>("reports"); // {time, bytes sent so far} of one photo job
        QTest::addColumn<double>("now");
        QTest::addColumn<double>("bytesPerSecond");
        // Only 0.1 s has passed, so the lower limit applies: 1,000,000 bytes / 0.25 s = 4,000,000.
        QTest::newRow("first 0.1 s of a burst") << Events{{0, 600000}, {0.1, 1000000}} << 0.1 << 4000000.0;
        QTest::newRow("within the first 3 s") << Events{{0, 1000}, {1, 3000}} << 2.0 << 1500.0;
        Events steady;
        for (int i = 1; i <= 20; ++i)
            steady.append({i * 0.5, i * 100000.0});
        // at 10 s the samples of 7.0 (exactly 3 s old) to 10.0 count: 7 of 100,000 bytes
        QTest::newRow("steady for 10 s") << steady << 10.0 << 700000.0 / 3.0;
        // The fall from 500 to 300 adds nothing but becomes the new base, so 400 adds 100. That
        // makes 600 bytes over the 0.25 s minimum.
        QTest::newRow("backwards report adds nothing")
            << Events{{0, 500}, {0.1, 300}, {0.2, 400}} << 0.2 << 600.0 / 0.25;
        QTest::newRow("repeated value adds nothing") << Events{{0, 500}, {1, 500}} << 2.0 << 250.0;
        QTest::newRow("all samples too old") << Events{{0, 500}} << 3.5 << 0.0;
    }
    void speed()
    {
        QFETCH(Events, reports);
        QFETCH(double, now);
        QFETCH(double, bytesPerSecond);
        ManualClock clock;
        QN7ProgressTracker tracker(clock.clock());
        tracker.jobStarted(photo, {photo});
        for (const auto &r : reports) {
            clock.seconds = r[0];
            tracker.onProgress(photo, qint64(r[1]), 10000000);
        }
        // The rate is taken at a time of its own, which can be later than the last report, so rows
        // can let samples age.
        tracker.updateRate(ManualClock::at(now));
        QCOMPARE(tracker.bytesPerSecond(), bytesPerSecond);
    }

    void newBurstAfterSamplesExpired()
    {
        ManualClock clock;
        QN7ProgressTracker tracker(clock.clock());
        tracker.jobStarted(photo, {photo});
        tracker.onProgress(photo, 1000, 100000);
        // At 10 s the only sample is too old and the speed falls to zero. The job's byte count is
        // remembered, though, so the report of 2000 below adds 1000 and not 2000.
        tracker.updateRate(ManualClock::at(10));
        QCOMPARE(tracker.bytesPerSecond(), 0.0);
        clock.seconds = 10.5;
        tracker.onProgress(photo, 2000, 100000);
        tracker.updateRate(ManualClock::at(11.5)); // burst began at 10.5: 1000 bytes over 1 s
        QCOMPARE(tracker.bytesPerSecond(), 1000.0);
    }

    void speedDropsWhenTheLastJobEnds()
    {
        ManualClock clock;
        QN7ProgressTracker tracker(clock.clock());
        QSignalSpy changed(&tracker, &QN7ProgressTracker::bytesPerSecondChanged);
        tracker.jobStarted(photo, {photo});
        tracker.jobStarted(movie, {movie, thumb});
        tracker.onProgress(photo, 1000, 5000);
        // A flush updates the speed as well: 1000 bytes over the 0.25 s minimum give 4000.
        tracker.flushProgress(ManualClock::at(0.1));
        QCOMPARE(tracker.bytesPerSecond(), 4000.0);
        tracker.jobEnded(photo, {photo});
        QCOMPARE(tracker.bytesPerSecond(), 4000.0); // another job still runs
        tracker.jobEnded(movie, {movie, thumb});
        QCOMPARE(tracker.bytesPerSecond(), 0.0);
        // One change is the rise to 4000, the other the fall to zero; ending the first job
        // signalled nothing.
        QCOMPARE(changed.size(), 2);
        // the samples went with it: a new job starts a new burst
        clock.seconds = 20;
        tracker.jobStarted(photo, {photo});
        // The ended job's byte count is forgotten too, so these 500 bytes count in full instead of
        // being measured against the earlier 1000.
        tracker.onProgress(photo, 500, 5000);
        tracker.updateRate(ManualClock::at(21));
        QCOMPARE(tracker.bytesPerSecond(), 500.0);
    }
};

// The tests need no display, but they do need the application object this macro creates, because
// the batch test waits in an event loop.
QTEST_GUILESS_MAIN(tst_QN7Progress)
#include "tst_QN7Progress.moc"
