/*
 * Checks which names are accepted, how a notification travels from one bus connection to another,
 * and what happens without a bus. In the delivery test the observer registers for a name and a spy
 * is attached to its received signal before anything is posted. That signal carries the name, the
 * map of values and the sender's bus name, in this order.
 */
#include "DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

// Runs on the test's private session bus: one connection posts, a second one observes.
class tst_DistributedNotificationCenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "vellEmailerNotification" << true;
        QTest::newRow("underscore") << "_a_1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digit first") << "1abc" << false;
        QTest::newRow("dot") << "a.b" << false;
        QTest::newRow("dash") << "a-b" << false;
        QTest::newRow("non-ascii") << "caf\u00e9" << false;
        // D-Bus allows 255 characters in a name, so 256 is the shortest length that is too long.
        QTest::newRow("too long") << QString(256, QLatin1Char('a')) << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(DistributedNotificationCenter::isValidName(name), valid);
    }

    void postReachesAnObserverOnAnotherConnection()
    {
        DistributedNotificationCenter poster;
        // A connection opened under a name of its own is separate from the shared session
        // connection, so the notification really crosses the bus.
        DistributedNotificationCenter observer(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("observer")));
        QVERIFY(poster.isConnected());
        QVERIFY(observer.observe(QStringLiteral("someNote")));
        QVERIFY(!observer.observe(QStringLiteral("not.valid")));
        QSignalSpy spy(&observer, &DistributedNotificationCenter::received);
        const QVariantMap nested{{QStringLiteral("inner"), QStringLiteral("x")}};
        // Posted first and not observed: if it came through, it would be the first entry in the
        // spy and the name check below would fail.
        QVERIFY(poster.post(QStringLiteral("otherNote"), {{QStringLiteral("n"), 1}}));
        // One value of each kind, to show that types and nesting survive the trip.
        QVERIFY(poster.post(QStringLiteral("someNote"), {{QStringLiteral("text"), QStringLiteral("a\nb")},
                                                         {QStringLiteral("n"), 7},
                                                         {QStringLiteral("b"), true},
                                                         {QStringLiteral("list"), QStringList{QStringLiteral("p")}},
                                                         {QStringLiteral("map"), nested}}));
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("someNote"));
        const QVariantMap info = spy.at(0).at(1).toMap();
        QCOMPARE(info.value("text").toString(), QStringLiteral("a\nb"));
        QCOMPARE(info.value("n").toInt(), 7);
        QCOMPARE(info.value("b").toBool(), true);
        QCOMPARE(info.value("list").toStringList(), QStringList{QStringLiteral("p")});
        QCOMPARE(info.value("map").toMap(), nested);
        // The poster uses the shared session connection, so the sender is that connection's unique
        // name.
        QCOMPARE(spy.at(0).at(2).toString(), QDBusConnection::sessionBus().baseService());
        // Leaves time for a second or unwanted delivery to show up before the count is checked.
        QTest::qWait(100);
        QCOMPARE(spy.size(), 1);
    }

    void withoutABusNothingIsSent()
    {
        // No socket lies at this address, so the connection cannot open. Both calls must then
        // return false, and lastError must hold a text.
        DistributedNotificationCenter offline(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("offline")));
        QVERIFY(!offline.isConnected());
        QVERIFY(!offline.lastError().isEmpty());
        QVERIFY(!offline.observe(QStringLiteral("someNote")));
        QVERIFY(!offline.post(QStringLiteral("someNote"), {}));
    }
};

QTEST_MAIN(tst_DistributedNotificationCenter)
#include "tst_DistributedNotificationCenter.moc"
