// When files seen changing come due as stable: the sightings in time order, and the alarm for
// the earliest due time asked for.

#include "QN7StableDue.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr QN7Nanos second = 1000000000LL;

QStringList takeAll(QN7StableDue &due, QN7Nanos now, QN7Nanos stable)
{
    QStringList out;
    while (const auto s = due.takeDue(now, stable))
        out << s->second;
    return out;
}

} // namespace

class TestQN7StableDue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stableNanos_data();
    void stableNanos();
    void comeDueOldestFirst();
    void mergeKeepsTimeOrder_data();
    void mergeKeepsTimeOrder();
    void manyTakenAndAdded();
    void clearingKeepsTheAlarm();
    void soonerAlarmStays_data();
    void soonerAlarmStays();
    void alarmGoesOffOnce();
    void disarmedAlarmStaysSilent();
};

void TestQN7StableDue::stableNanos_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("nanos"); // -1: nothing comes due by time

    QTest::newRow("the station's 2 s") << 2.0 << 2 * second;
    QTest::newRow("rounded up to whole nanoseconds") << 1.5e-9 << qint64(2);
    QTest::newRow("a day") << 86400.0 << 86400 * second;
    QTest::newRow("more than a day") << 86400.5 << qint64(-1);
    QTest::newRow("zero: stable at once") << 0.0 << qint64(-1);
    QTest::newRow("negative") << -1.0 << qint64(-1);
    QTest::newRow("not a number") << std::nan("") << qint64(-1);
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(-1);
}

void TestQN7StableDue::stableNanos()
{
    QFETCH(double, seconds);
    QFETCH(qint64, nanos);
    const std::optional<QN7Nanos> got = QN7StableDue::stableNanos(seconds);
    QCOMPARE(got.value_or(-1), nanos);
}

void TestQN7StableDue::comeDueOldestFirst()
{
    QN7StableDue due;
    due.append(1 * second, "/up/a.jpg");
    due.append(2 * second, "/up/b.jpg");
    due.append(5 * second, "/up/c.jpg");
    QCOMPARE(due.pending(), qsizetype(3));
    // Nothing is due before its stable time has passed; equality counts as due.
    QVERIFY(!due.dueNow(3 * second - 1, 2 * second));
    QVERIFY(!due.takeDue(3 * second - 1, 2 * second));
    QVERIFY(due.dueNow(3 * second, 2 * second));
    QCOMPARE(takeAll(due, 4 * second, 2 * second), (QStringList{"/up/a.jpg", "/up/b.jpg"}));
    QCOMPARE(due.pending(), qsizetype(1));
    QVERIFY(!due.dueNow(4 * second, 2 * second));
    // A sighting taken is not taken again, whatever the time.
    QCOMPARE(takeAll(due, 100 * second, 2 * second), QStringList{"/up/c.jpg"});
    QCOMPARE(due.pending(), qsizetype(0));
    QVERIFY(!due.dueNow(100 * second, 2 * second));
}

void TestQN7StableDue::mergeKeepsTimeOrder_data()
{
    QTest::addColumn<int>("takenFirst");
    QTest::addColumn<QStringList>("order");

    // Kept: a@1, b@3, c@5; merged: x@2, y@3, z@6. Among equal times the kept ones go first.
    QTest::newRow("into every sighting kept") << 0 << QStringList{"a", "x", "b", "y", "c", "z"};
    QTest::newRow("into those not yet taken") << 1 << QStringList{"x", "b", "y", "c", "z"};
    QTest::newRow("when every sighting was taken") << 3 << QStringList{"x", "y", "z"};
}

void TestQN7StableDue::mergeKeepsTimeOrder()
{
    QFETCH(int, takenFirst);
    QFETCH(QStringList, order);
    QN7StableDue due;
    due.append(1 * second, "a");
    due.append(3 * second, "b");
    due.append(5 * second, "c");
    for (int i = 0; i < takenFirst; ++i)
        QVERIFY(due.takeDue(100 * second, second));
    due.merge({{2 * second, "x"}, {3 * second, "y"}, {6 * second, "z"}});
    due.merge({}); // a walk that saw nothing change adds nothing
    QCOMPARE(due.pending(), order.size());
    QCOMPARE(takeAll(due, 100 * second, second), order);
}

void TestQN7StableDue::manyTakenAndAdded()
{
    // Sightings are taken from the front and added at the back for as long as the queue runs:
    // what is taken goes, and what is not stays in order.
    QN7StableDue due;
    QN7Nanos t = 0;
    QStringList expected;
    for (int i = 0; i < 20000; ++i)
        due.append(++t, QString::number(i));
    for (int i = 0; i < 15000; ++i)
        QCOMPARE(due.takeDue(t, 0)->second, QString::number(i));
    for (int i = 20000; i < 30000; ++i)
        due.append(++t, QString::number(i));
    QCOMPARE(due.pending(), qsizetype(15000));
    for (int i = 15000; i < 30000; ++i)
        expected << QString::number(i);
    QCOMPARE(takeAll(due, t, 0), expected);
    QCOMPARE(due.pending(), qsizetype(0));
}

void TestQN7StableDue::clearingKeepsTheAlarm()
{
    // Another folder forgets the sightings; the alarm only asks for a walk, which stays useful.
    QN7StableDue due;
    due.append(second, "a");
    due.armAt(10 * second, 0);
    due.clearSightings();
    QCOMPARE(due.pending(), qsizetype(0));
    QVERIFY(!due.takeDue(100 * second, second));
    QVERIFY(due.isArmed());
    QCOMPARE(due.armedAt(), 10 * second);
}

void TestQN7StableDue::soonerAlarmStays_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second_");
    QTest::addColumn<qint64>("armedAt");

    QTest::newRow("a later time does not put it off") << 5 * second << 9 * second << 5 * second;
    QTest::newRow("the same time leaves it") << 5 * second << 5 * second << 5 * second;
    QTest::newRow("a sooner time brings it forward") << 9 * second << 5 * second << 5 * second;
}

void TestQN7StableDue::soonerAlarmStays()
{
    QFETCH(qint64, first);
    QFETCH(qint64, second_);
    QFETCH(qint64, armedAt);
    QN7StableDue due;
    QVERIFY(!due.isArmed());
    QCOMPARE(due.armedAt(), QN7Nanos(0));
    due.armAt(first, 0);
    due.armAt(second_, 0);
    QVERIFY(due.isArmed());
    QCOMPARE(due.armedAt(), armedAt);
}

void TestQN7StableDue::alarmGoesOffOnce()
{
    QN7StableDue due;
    QSignalSpy spy(&due, &QN7StableDue::due);
    // A due time already past goes off at the next turn of the event loop.
    due.armAt(second, 2 * second);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), qsizetype(1));
    QVERIFY(!due.isArmed());
    QCOMPARE(due.armedAt(), QN7Nanos(0));
    // Once gone off, a later time sets it again.
    due.armAt(3 * second, 3 * second);
    QVERIFY(due.isArmed());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), qsizetype(2));
}

void TestQN7StableDue::disarmedAlarmStaysSilent()
{
    QN7StableDue due;
    QSignalSpy spy(&due, &QN7StableDue::due);
    due.armAt(second, 2 * second);
    due.disarm();
    QVERIFY(!due.isArmed());
    QCOMPARE(due.armedAt(), QN7Nanos(0));
    // A stopped alarm is then set again for any time, not held back by the old one.
    due.armAt(10 * second, second);
    QCOMPARE(due.armedAt(), 10 * second);
    due.disarm();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), qsizetype(0));
}

QTEST_GUILESS_MAIN(TestQN7StableDue)
#include "tst_QN7StableDue.moc"
