// The scheduler and the retry book decide from tables: which files wait, which slots are free,
// when a failure may be tried again.

#include "QN7FolderIndex.h"
#include "QN7RetryBook.h"
#include "QN7Scheduler.h"

#include <QTest>

namespace {

constexpr QN7Nanos second = 1000000000LL;

// The kind is taken from the name in lower case, so "M.MP4.jpg" is a thumbnail. ".mp4.jpg" has to
// be tested before falling back to photo, since such a name is also a plain ".jpg".
QN7Entry entry(const QString &rel)
{
    const QString l = rel.toLower();
    const QN7ItemKind kind = l.endsWith(".mp4")       ? QN7ItemKind::movie
                             : l.endsWith(".mp4.jpg") ? QN7ItemKind::movieThumbnail
                                                      : QN7ItemKind::photo;
    return QN7Entry::make("/up/" + rel, rel, kind, 1, 1);
}

// Files are "rel" (stable), "rel~" (not yet stable) or "rel!" (held back by the queue).
void fill(QN7FolderIndex &index, const QStringList &files)
{
    // Each name is copied because its mark is cut off before the entry is made. A name takes one
    // mark at most, so "a.jpg!" is stable but held and "b.jpg~" is free but not stable.
    for (QString f : files) {
        const bool unstable = f.endsWith('~');
        const bool held = f.endsWith('!');
        if (unstable || held)
            f.chop(1);
        const QN7Entry e = entry(f);
        index.insert(e);
        index.setStable(e.path, !unstable);
        index.setHeld(e.path, held);
    }
}

// Writes a job as one string, "b.mp4+b.mp4.jpg" for a movie and just "a.jpg" for a photo, so the
// expected order and pairs can be given as plain lists.
QStringList started(const QList<QN7Job> &jobs)
{
    QStringList out;
    for (const QN7Job &j : jobs)
        out << j.primary.rel + (j.thumbnail ? "+" + j.thumbnail->rel : QString());
    return out;
}

} // namespace

class TestQN7Scheduler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decide_data();
    void decide();
    void freeSlots_data();
    void freeSlots();
    void waitingFollowsStabilityAndPairing();
    void retryTimes_data();
    void retryTimes();
    void retryBookReleasesInTimeOrder();
};

void TestQN7Scheduler::decide_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("photoSlots");
    QTest::addColumn<int>("movieSlots");
    QTest::addColumn<QStringList>("expected");

    // Given out of order, so that starting the files as they came would fail.
    const QStringList six{"f.jpg", "a.jpg", "e.jpg", "b.jpg", "d.jpg", "c.jpg"};
    QTest::newRow("first four in path order") << six << 4 << 2 << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    QTest::newRow("no photo slot") << six << 0 << 2 << QStringList{};
    QTest::newRow("held and unstable are passed over")
        << QStringList{"a.jpg!", "b.jpg~", "c.jpg", "d.jpg"} << 4 << 2 << QStringList{"c.jpg", "d.jpg"};
    QTest::newRow("a movie goes with its thumbnail, in path order among photos")
        << QStringList{"b.mp4", "b.mp4.jpg", "a.jpg", "c.jpg"} << 4 << 2
        << QStringList{"a.jpg", "b.mp4+b.mp4.jpg", "c.jpg"};
    QTest::newRow("a movie without thumbnail never starts, nor a thumbnail alone")
        << QStringList{"m.mp4", "t.mp4.jpg"} << 4 << 2 << QStringList{};
    QTest::newRow("a movie with an unstable thumbnail waits")
        << QStringList{"m.mp4", "m.mp4.jpg~"} << 4 << 2 << QStringList{};
    // b.mp4 finds the only movie slot taken by a.mp4, yet c.jpg after it still starts: a file
    // without a slot is passed over and does not end the search.
    QTest::newRow("movie slots bound movies only") << QStringList{"a.mp4", "a.mp4.jpg", "b.mp4", "b.mp4.jpg", "c.jpg"}
                                                   << 1 << 1 << QStringList{"a.mp4+a.mp4.jpg", "c.jpg"};
    // The hold is on the movie alone; its thumbnail is free but cannot start without it.
    QTest::newRow("a held movie lets the next one start")
        << QStringList{"a.mp4!", "a.mp4.jpg", "b.mp4", "b.mp4.jpg"} << 0 << 1 << QStringList{"b.mp4+b.mp4.jpg"};
}

void TestQN7Scheduler::decide()
{
    QFETCH(QStringList, files);
    QFETCH(int, photoSlots);
    QFETCH(int, movieSlots);
    QFETCH(QStringList, expected);
    QN7FolderIndex index;
    fill(index, files);
    QCOMPARE(started(QN7Scheduler::decide(index, {photoSlots, movieSlots})), expected);
    // A rebuilt index decides alike.
    QN7FolderIndex rebuilt;
    // The marks go in before the entries, so the reset has to work out the waiting files from
    // marks it already holds.
    for (const QString &p : index.stableSet())
        rebuilt.setStable(p, true);
    for (const QString &p : index.heldSet())
        rebuilt.setHeld(p, true);
    rebuilt.reset(index.entries());
    QCOMPARE(started(QN7Scheduler::decide(rebuilt, {photoSlots, movieSlots})), expected);
}

void TestQN7Scheduler::freeSlots_data()
{
    QTest::addColumn<int>("maxPhotos");
    QTest::addColumn<int>("maxMovies");
    QTest::addColumn<int>("runningPhotos");
    QTest::addColumn<int>("runningMovies");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("movies");
    QTest::newRow("defaults, idle") << 4 << 2 << 0 << 0 << 4 << 2;
    // 4 - 1 leaves three photo slots and 2 - 2 leaves no movie slot.
    QTest::newRow("two movies and one photo running") << 4 << 2 << 1 << 2 << 3 << 0;
    QTest::newRow("a limit below one counts as one") << 0 << -3 << 0 << 0 << 1 << 1;
    // 2 - 5 would be -3, but the result stops at zero. This can happen when a limit is lowered
    // while jobs run.
    QTest::newRow("more running than the limit") << 2 << 1 << 5 << 3 << 0 << 0;
}

void TestQN7Scheduler::freeSlots()
{
    QFETCH(int, maxPhotos);
    QFETCH(int, maxMovies);
    QFETCH(int, runningPhotos);
    QFETCH(int, runningMovies);
    QFETCH(int, photos);
    QFETCH(int, movies);
    // The parentheses around the braces are needed: without them the macro would take the comma
    // between photos and movies as the start of a third argument.
    QCOMPARE(QN7Scheduler::freeSlots(maxPhotos, maxMovies, runningPhotos, runningMovies),
             (QN7Scheduler::Slots{photos, movies}));
}

void TestQN7Scheduler::waitingFollowsStabilityAndPairing()
{
    QN7FolderIndex index;
    fill(index, {"m.mp4", "m.mp4.jpg~"});
    QVERIFY(index.waitingMovies().empty());
    // Only the thumbnail's mark changes, yet it is the movie that has to appear among the waiting
    // ones.
    index.setStable("/up/m.mp4.jpg", true);
    QCOMPARE(index.waitingMovies().size(), size_t(1));
    // The thumbnail leaves: the movie waits for another.
    index.remove("/up/m.mp4.jpg");
    QVERIFY(index.waitingMovies().empty());
    // Another spelling than the first thumbnail: "M.MP4.jpg" must pair with "m.mp4", so pairing
    // ignores case.
    index.insert(entry("M.MP4.jpg"));
    index.setStable("/up/M.MP4.jpg", true);
    QCOMPARE(started(QN7Scheduler::decide(index, {0, 1})), QStringList{"m.mp4+M.MP4.jpg"});
    index.setHeld("/up/m.mp4", true);
    QVERIFY(index.waitingMovies().empty());
}

void TestQN7Scheduler::retryTimes_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<bool>("triedThisPass");
    // Qt Test checks each value against the type of its column, so a zero has to be written as
    // qint64(0) and not as a plain 0.
    QTest::addColumn<qint64>("dueAfter");
    QTest::newRow("default delay") << 30.0 << false << 30 * second;
    // The floor of one second applies only to a file already tried in this pass, which keeps a
    // delay of zero from retrying in a tight circle.
    QTest::newRow("in the same pass, at least a second") << 0.0 << true << second;
    QTest::newRow("a new pass, at once") << 0.0 << false << qint64(0);
    QTest::newRow("a long delay holds in the pass too") << 30.0 << true << 30 * second;
    QTest::newRow("a negative delay is none") << -5.0 << false << qint64(0);
    // NaN fails every ordinary comparison, so it must not reach the sum; it counts as no delay,
    // and the floor gives one second.
    QTest::newRow("not a number") << qQNaN() << true << second;
}

void TestQN7Scheduler::retryTimes()
{
    QFETCH(double, delay);
    QFETCH(bool, triedThisPass);
    QFETCH(qint64, dueAfter);
    // Failing at 1000 seconds instead of 0 shows that the result is a point in time, not just the
    // delay.
    QCOMPARE(QN7RetryBook::dueAt(1000 * second, delay, triedThisPass), 1000 * second + dueAfter);
}

void TestQN7Scheduler::retryBookReleasesInTimeOrder()
{
    QN7RetryBook book(0);
    book.fail("b", {10 * second, {}, "HTTP 500"});
    // a fails one nanosecond after b, so the order of time is the reverse of the order of names.
    book.fail("a", {10 * second + 1, {}, "HTTP 500"});
    QVERIFY(book.isWaiting("a") && book.isWaiting("b"));
    // Within the pass: a second after the failure.
    QVERIFY(book.takeDue(10 * second + second / 2).isEmpty());
    // With no delay set and the pass still on, b is due at 11 seconds and a one nanosecond later,
    // so this is the first moment at which both are due.
    QCOMPARE(book.takeDue(11 * second + 1), QStringList({"b", "a"}));
    // Taking a due retry ends the wait but keeps the failure, whose message can still be shown.
    QVERIFY(!book.isWaiting("a"));
    QCOMPARE(book.failure("a")->message, "HTTP 500");
    // After the pass, without the floor; a longer delay moves a waiting retry.
    book.fail("c", {20 * second, {}, "x"});
    book.passEnded();
    // c failed at 20 seconds and is already waiting. The new delay moves its time to 50 seconds,
    // so 49 gives nothing.
    book.setRetryDelay(30);
    QVERIFY(book.takeDue(49 * second).isEmpty());
    QCOMPARE(book.takeDue(50 * second), QStringList{"c"});
    book.forget("a");
    QCOMPARE(book.failure("a"), nullptr);
    // b and c remain: only forget drops a failure, not takeDue.
    QCOMPARE(book.failures().size(), 2);
}

QTEST_GUILESS_MAIN(TestQN7Scheduler)
#include "tst_QN7Scheduler.moc"
