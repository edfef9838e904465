/*
 * Checks the text and equality of NetworkEvent values and how NetworkEventLog hands them on. log()
 * turns an event into a record with its own id and date, puts it at the front of a bounded list,
 * adds it to the open streams and emits signals. The list is therefore read newest first, while a
 * stream yields its records oldest first.
 */
#include "NetworkEventLog.h"
#include "NetworkEventStream.h"

#include <QSignalSpy>
#include <QtTest>

using Kind = PrimaryNetworkKind;
using Verdict = InternetCheckResult::Verdict;
using OptString = std::optional<QString>;

class TestNetworkEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void descriptions_data()
    {
        QTest::addColumn<NetworkEvent>("event");
        QTest::addColumn<QString>("description");
        QTest::newRow("online") << NetworkEvent::online(Kind::wifi) << "Connected via Wi-Fi";
        QTest::newRow("switched") << NetworkEvent::switched(Kind::wifi, Kind::wiredEthernet)
                                  << QStringLiteral("Switched Wi-Fi \u2192 Ethernet");
        // A name without a value is shown as a bare question mark, whereas the empty string
        // further down is shown as a pair of quotes with nothing between them.
        QTest::newRow("ssid to none") << NetworkEvent::ssidChanged(QStringLiteral("Home"), std::nullopt)
                                      << QStringLiteral("Wi-Fi changed \u201cHome\u201d \u2192 ?");
        QTest::newRow("ssid from none") << NetworkEvent::ssidChanged(std::nullopt, QStringLiteral("Office"))
                                        << QStringLiteral("Wi-Fi changed ? \u2192 \u201cOffice\u201d");
        // The line feed becomes U+FFFD, which keeps the description on one line whatever the
        // network is called.
        QTest::newRow("ssid control characters")
            << NetworkEvent::ssidChanged(QStringLiteral("A\nB"), QString())
            << QStringLiteral("Wi-Fi changed \u201cA\ufffdB\u201d \u2192 \u201c\u201d");
        QTest::newRow("verified") << NetworkEvent::internetVerified(Kind::cellular) << "Internet OK via Cellular";
        QTest::newRow("lost dns") << NetworkEvent::internetLost(Verdict::dnsFailure)
                                  << "Internet lost: DNS not working";
        QTest::newRow("lost captive") << NetworkEvent::internetLost(Verdict::captivePortal)
                                      << "Internet lost: Sign-in required (captive portal)";
        QTest::newRow("offline") << NetworkEvent::offline() << "Offline";
    }

    void descriptions()
    {
        QFETCH(NetworkEvent, event);
        QFETCH(QString, description);
        QCOMPARE(event.description(), description);
    }

    void equality()
    {
        QCOMPARE(NetworkEvent::online(Kind::wifi), NetworkEvent::online(Kind::wifi));
        QVERIFY(!(NetworkEvent::online(Kind::wifi) == NetworkEvent::online(Kind::cellular)));
        // The payload is the same wifi kind on both sides, so the type of event must take part in
        // the comparison.
        QVERIFY(!(NetworkEvent::online(Kind::wifi) == NetworkEvent::internetVerified(Kind::wifi)));
        // No name and an empty name are different events, in line with their different
        // descriptions.
        QVERIFY(!(NetworkEvent::ssidChanged(QStringLiteral("a"), std::nullopt) ==
                  NetworkEvent::ssidChanged(QStringLiteral("a"), QString())));
    }

    void fiftyNewestStay()
    {
        NetworkEventLog log;
        for (int i = 0; i < 50; ++i)
            log.log(NetworkEvent::online(Kind::other));
        // Copied by value, because the next log() pushes this record out of the list.
        const NetworkEventRecord oldest = log.recentEvents().last();
        log.log(NetworkEvent::offline());
        QCOMPARE(log.recentEvents().size(), 50);
        QCOMPARE(log.recentEvents().first().event, NetworkEvent::offline());
        // contains() compares records, not events. The 49 online events that remain are equal to
        // the dropped one as events, but their records differ, so the check still finds the right
        // one missing.
        QVERIFY(!log.recentEvents().contains(oldest));
    }

    void equalEventsMakeTwoRecords()
    {
        NetworkEventLog log;
        QSignalSpy changes(&log, &NetworkEventLog::recentEventsChanged);
        log.log(NetworkEvent::offline());
        log.log(NetworkEvent::offline());
        QCOMPARE(log.recentEvents().size(), 2);
        QCOMPARE(changes.size(), 2);
        QVERIFY(log.recentEvents()[0].id != log.recentEvents()[1].id);
        QVERIFY(!(log.recentEvents()[0] == log.recentEvents()[1]));
        // Two calls in quick succession may read the same time, so equal dates are allowed; only a
        // newer record with an earlier date would be wrong.
        QVERIFY(log.recentEvents()[0].date >= log.recentEvents()[1].date);
    }

    void streams()
    {
        NetworkEventLog log;
        log.log(NetworkEvent::online(Kind::wifi));
        // Both streams are opened after the first event. A stream starts empty and receives only
        // what is logged later, so the online event is not replayed.
        auto late = log.events();
        auto other = log.events();
        QCOMPARE(log.streamCount(), 2);
        QVERIFY(!late->hasNext());

        log.log(NetworkEvent::switched(Kind::wifi, Kind::cellular));
        log.log(NetworkEvent::offline());
        QCOMPARE(late->pending(), 2);
        const NetworkEventRecord first = late->takeNext();
        // recentEvents() is newest first, so the switch is at index 1, behind offline. Comparing
        // whole records shows that the stream delivers the very record in the list, with the same
        // id.
        QCOMPARE(first, log.recentEvents()[1]);
        QCOMPARE(late->takeNext().event, NetworkEvent::offline());
        QVERIFY(!late->hasNext());

        // A stream that is gone is dropped from the log; the others go on.
        other.reset();
        QCOMPARE(log.streamCount(), 1);
        // late was emptied above, so exactly this one record is pending if the log still reaches
        // it after the other stream has gone.
        log.log(NetworkEvent::online(Kind::other));
        QCOMPARE(late->pending(), 1);

        // A stream may outlive its log.
        auto survivor = log.events();
        {
            NetworkEventLog gone;
            auto s = gone.events();
            // The move releases the stream of log that survivor held and takes over the stream of
            // gone. When the block ends, that log is destroyed while its stream lives on, and the
            // reset() below must then not reach back into it.
            survivor = std::move(s);
        }
        survivor.reset();
    }

    void signalCarriesTheEvent()
    {
        NetworkEventLog log;
        QSignalSpy spy(&log, &NetworkEventLog::didChange);
        log.log(NetworkEvent::offline());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].value<NetworkEvent>(), NetworkEvent::offline());
        // Wrapping both sides in QLatin1String compares the characters. Code that listens for this
        // name depends on the exact spelling.
        QCOMPARE(QLatin1String(NetworkEventLog::didChangeNotification),
                 QLatin1String("VellNetKit.NetworkStatus.didChange"));
    }
};

QTEST_GUILESS_MAIN(TestNetworkEvent)
#include "tst_NetworkEvent.moc"
