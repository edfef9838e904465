/*
 * Checks how NetworkStatus turns network changes and internet checks into a light, a text, a
 * symbol and logged events. The table test calls its stateless functions on plain facts. The other
 * tests drive a MonitorRig against two loopback servers: a check toward the fast one ends online,
 * one toward the slow one ends with no internet. The number of requests a server has seen tells
 * how many checks really ran. A network change starts a visible check after the settle delay,
 * checkNow starts one at once, and the recheck interval runs quiet ones.
 */
#include "CheckServers.h"
#include "MonitorRig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = PrimaryNetworkKind;
using Light = NetworkStatus::Light;
using Verdict = InternetCheckResult::Verdict;
using OptVerdict = std::optional<Verdict>;
using OptString = std::optional<QString>;
using Events = QList<NetworkEvent>;

namespace {

// The values are passed on by position, so this order must match the members of Facts. checking
// says that a check is running and visible that it may replace the last result on screen; the two
// are separate because quiet checks run too.
NetworkStatus::Facts facts(Kind kind, OptString ssid, OptVerdict verdict, bool checking = false, bool visible = false)
{
    return {kind, ssid, verdict, checking, visible};
}

} // namespace

// Makes the type known to Qt's meta-type system for its use as a table column below. The macro has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(NetworkStatus::Facts)

class TestNetworkStatus : public QObject {
    Q_OBJECT

    CheckServers m_servers;

    // Only the port differs between the two servers, so a later setConfiguration() with the other
    // one decides which server the next check reaches.
    InternetProbe::Configuration configuration(const ProbeTestServer &https)
    {
        return MonitorRig::loopbackConfiguration(https.serverPort());
    }

    // The rig owns the NetworkStatus, so the reference each test takes from it is valid only while
    // the returned pointer is kept.
    std::unique_ptr<MonitorRig> startedRig(const ProbeTestServer &https)
    {
        auto rig = std::make_unique<MonitorRig>(configuration(https));
        rig->start();
        return rig;
    }

private Q_SLOTS:
    // Runs once before the other tests. If the servers do not start, Qt Test skips the rest
    // instead of reporting a failure for each of them.
    void initTestCase() { QVERIFY(m_servers.start(QStringLiteral(VELL_TEST_DATA_DIR))); }

    // Runs before each test, so the request counts start from zero and can be compared with plain
    // numbers.
    void init()
    {
        m_servers.fast.requests.clear();
        m_servers.slow.requests.clear();
    }

    void lightTextSymbol_data()
    {
        QTest::addColumn<NetworkStatus::Facts>("facts");
        QTest::addColumn<Light>("light");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        const OptString cafe = QStringLiteral("Cafe");
        // No network comes first: neither the online verdict nor the visible check changes the
        // answer.
        QTest::newRow("offline beats a result")
            << facts(Kind::unavailable, {}, Verdict::online, true, true) << Light::problem << "Offline"
            << "wifi.slash";
        // Without a result the light is busy even though no check is running, so the moment before
        // the first check does not look like a failure.
        QTest::newRow("wifi without result")
            << facts(Kind::wifi, {}, {}) << Light::busy << QStringLiteral("Checking Wi-Fi…") << "wifi";
        QTest::newRow("visible check") << facts(Kind::cellular, {}, Verdict::online, true, true) << Light::busy
                                       << QStringLiteral("Checking Cellular…") << "antenna.radiowaves.left.and.right";
        // Differs from the visible check above in that last flag: a quiet check leaves the last
        // result in place, so the light does not flicker at each recheck.
        QTest::newRow("quiet check keeps result")
            << facts(Kind::wiredEthernet, {}, Verdict::online, true, false) << Light::ready << "Online via Ethernet"
            << "point.3.connected.trianglepath.dotted";
        QTest::newRow("online wifi names no network")
            << facts(Kind::wifi, cafe, Verdict::online) << Light::ready << "Online via Wi-Fi"
            << "wifi";
        // The network name appears only when something is wrong. With the same name "Cafe" the
        // online row above leaves it out. On Wi-Fi a failure also changes the symbol.
        QTest::newRow("captive on cafe") << facts(Kind::wifi, cafe, Verdict::captivePortal) << Light::problem
                                         << QStringLiteral("Sign-in required (captive portal) — Wi-Fi \u201cCafe\u201d")
                                         << "wifi.exclamationmark";
        QTest::newRow("name with a line feed")
            << facts(Kind::wifi, QStringLiteral("a\nb"), Verdict::noInternet) << Light::problem
            << QStringLiteral("Connected, but no internet — Wi-Fi \u201ca\ufffdb\u201d") << "wifi.exclamationmark";
        // Kinds other than Wi-Fi keep their normal symbol on failure, so here only the light and
        // the text show the problem.
        QTest::newRow("dns on other") << facts(Kind::other, {}, Verdict::dnsFailure) << Light::problem
                                      << QStringLiteral("DNS not working — Other network") << "network";
        QTest::newRow("offline verdict") << facts(Kind::wiredEthernet, {}, Verdict::offline) << Light::problem
                                         << QStringLiteral("Offline — Ethernet")
                                         << "point.3.connected.trianglepath.dotted";
    }

    void lightTextSymbol()
    {
        QFETCH(NetworkStatus::Facts, facts);
        QFETCH(Light, light);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QCOMPARE(NetworkStatus::light(facts), light);
        QCOMPARE(NetworkStatus::statusText(facts), text);
        QCOMPARE(NetworkStatus::symbolName(facts), symbol);
    }

    // A first unavailable snapshot, online with a check after the settle delay, a switch, Wi-Fi
    // names changing, and offline.
    void followsTheNetwork()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        // The rig is already started when the spy is attached, so a count of zero shows that a
        // second start() changes nothing.
        QSignalSpy started(&s, &NetworkStatus::isStartedChanged);
        s.start();
        QCOMPARE(started.size(), 0);
        QVERIFY(s.isStarted());
        QCOMPARE(s.kind(), Kind::unavailable);
        QVERIFY(!s.internet());
        QVERIFY(rig->events().isEmpty());
        QCOMPARE(s.light(), Light::problem);
        QVERIFY(!s.isChecking());

        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        QCOMPARE(rig->events(), Events{NetworkEvent::online(Kind::wifi)});
        QCOMPARE(s.localIP(), OptString("192.168.1.4"));
        QCOMPARE(s.interfaceName(), OptString("wlan0"));
        // isChecking covers the settle delay too, so it is true as soon as the network appears and
        // the text can say "Checking" before a result exists.
        QVERIFY(s.isChecking());
        QCOMPARE(s.light(), Light::busy);
        QCOMPARE(s.statusText(), QStringLiteral("Checking Wi-Fi…"));
        QVERIFY(rig->waitIdle());
        QCOMPARE(s.internet()->verdict, Verdict::online);
        QCOMPARE(s.light(), Light::ready);
        QCOMPARE(s.statusText(), QStringLiteral("Online via Wi-Fi"));
        QCOMPARE(rig->events().first(), NetworkEvent::internetVerified(Kind::wifi));
        QCOMPARE(m_servers.fast.requests.size(), 1);

        // Home → none → Home: no event, no check.
        rig->setNetwork(Kind::wifi, std::nullopt);
        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        QVERIFY(!s.isChecking());
        QCOMPARE(rig->events().size(), 2);

        rig->setNetwork(Kind::wifi, QStringLiteral("Office"));
        QCOMPARE(rig->events().first(), NetworkEvent::ssidChanged(QStringLiteral("Home"), QStringLiteral("Office")));
        QVERIFY(s.isChecking());
        QVERIFY(rig->waitIdle());
        // Same verdict: nothing more logged.
        QCOMPARE(rig->events().size(), 3);

        rig->setNetwork(Kind::wiredEthernet);
        QCOMPARE(rig->events().first(), NetworkEvent::switched(Kind::wifi, Kind::wiredEthernet));
        QVERIFY(rig->waitIdle());
        QCOMPARE(s.statusText(), QStringLiteral("Online via Ethernet"));
        // One request each for Home, Office and Ethernet; the brief loss of the name caused none.
        QCOMPARE(m_servers.fast.requests.size(), 3);

        rig->setNetwork(Kind::unavailable);
        QCOMPARE(rig->events().first(), NetworkEvent::offline());
        // Going offline clears the stored result, so an old "online" cannot come back when the
        // next network appears.
        QVERIFY(!s.internet());
        QCOMPARE(s.light(), Light::problem);
        QCOMPARE(s.statusText(), QStringLiteral("Offline"));
        QCOMPARE(s.symbolName(), QStringLiteral("wifi.slash"));
    }

    // Offline during the settle delay cancels the check; a change inside the delay restarts it,
    // and only one visible check runs.
    void settleDelay()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        s.setSettleDelay(400ms);
        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        rig->setNetwork(Kind::unavailable);
        // 600 ms is well past the 400 ms delay, so a check that had not been cancelled would have
        // made its request by now.
        QTest::qWait(600);
        QCOMPARE(m_servers.fast.requests.size(), 0);
        QVERIFY(!s.internet());

        s.setSettleDelay(800ms);
        QElapsedTimer clock;
        clock.start();
        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        QTest::qWait(250);
        rig->setNetwork(Kind::wifi, QStringLiteral("Office"));
        QVERIFY(QTest::qWaitFor([&] { return s.internet().has_value(); }, 5000));
        // The second change comes after at least 250 ms and starts a new delay of 800 ms, so no
        // result may exist before 1050 ms. If the delay were not restarted, one could come soon
        // after 800 ms.
        QVERIFY(clock.elapsed() >= 1050);
        // Gives a second check time to show up before the requests are counted.
        QTest::qWait(300);
        QCOMPARE(m_servers.fast.requests.size(), 1);
    }

    // checkNow during a settle delay runs one visible check at once.
    void checkNowDuringSettle()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        s.setSettleDelay(3s);
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(s.isChecking());
        bool done = false;
        s.checkNow(this, [&] {
            // Fails if the callback is called a second time.
            QVERIFY(!done);
            done = true;
        });
        QVERIFY(!done);
        QCOMPARE(s.light(), Light::busy);
        // The limit of 2.5 s is shorter than the 3 s settle delay, so finishing in time proves
        // that checkNow did not wait for the delay.
        QVERIFY(QTest::qWaitFor([&] { return done; }, 2500));
        QCOMPARE(s.light(), Light::ready);
        // Waits past the end of the original delay. A count still at one shows that checkNow took
        // the place of the pending settle check.
        QTest::qWait(3200);
        QCOMPARE(m_servers.fast.requests.size(), 1);
    }

    // The quiet loop: checks while a network is present, skips while there is none, stops when
    // turned off and restarts with a new interval.
    void recheckLoop()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(rig->waitIdle());
        const qsizetype eventsBefore = rig->events().size();
        s.setRecheckInterval(150ms);
        // One request comes from the visible check after the network appeared, so three mean that
        // at least two quiet checks have started.
        QVERIFY(QTest::qWaitFor([&] { return m_servers.fast.requests.size() >= 3; }, 5000));
        // A quiet check never makes the light busy, and the same verdict logs nothing.
        QCOMPARE(s.light(), Light::ready);
        QCOMPARE(rig->events().size(), eventsBefore);

        s.setRecheckInterval(std::nullopt);
        // A quiet check may still be under way when the loop is turned off. Waiting for it first
        // keeps its request out of the count taken next.
        QVERIFY(rig->waitIdle());
        qsizetype count = m_servers.fast.requests.size();
        QTest::qWait(400);
        QCOMPARE(m_servers.fast.requests.size(), count);

        rig->setNetwork(Kind::unavailable);
        s.setRecheckInterval(100ms);
        // Several intervals of 100 ms pass here; without a network each must go by without a
        // request.
        QTest::qWait(400);
        QCOMPARE(m_servers.fast.requests.size(), count);

        // A quiet check that turns a failure into online logs internetVerified.
        s.setRecheckInterval(std::nullopt);
        // Set while the network is away, so the check that follows the Ethernet connection already
        // goes to the slow server and gives the failure this part starts from.
        s.setConfiguration(configuration(m_servers.slow));
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(rig->waitIdle());
        QCOMPARE(s.internet()->verdict, Verdict::noInternet);
        QCOMPARE(rig->events().first(), NetworkEvent::internetLost(Verdict::noInternet));
        s.setConfiguration(configuration(m_servers.fast));
        count = m_servers.fast.requests.size();
        // No network change and no checkNow happens from here on, so only the quiet loop can turn
        // the verdict to online.
        s.setRecheckInterval(100ms);
        QVERIFY(QTest::qWaitFor([&] { return s.internet()->verdict == Verdict::online; }, 5000));
        QCOMPARE(rig->events().first(), NetworkEvent::internetVerified(Kind::wiredEthernet));
        QVERIFY(m_servers.fast.requests.size() > count);
        s.setRecheckInterval(std::nullopt);
    }

    // A quiet check toward the slow server, then checkNow toward the fast one: the visible result
    // stays when the quiet one ends later, and the quiet one logs nothing.
    void olderQuietCheckStoresNothing()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(rig->waitIdle());
        s.setConfiguration(configuration(m_servers.slow));
        s.setRecheckInterval(50ms);
        // The earlier visible check is over and the network has not changed, so isChecking can
        // only mean that a quiet check has begun toward the slow server.
        QVERIFY(QTest::qWaitFor([&] { return s.isChecking(); }, 2000));
        // The loop is stopped before the switch to the fast server, so no further quiet check can
        // produce a result of its own.
        s.setRecheckInterval(std::nullopt);
        s.setConfiguration(configuration(m_servers.fast));
        bool done = false;
        s.checkNow(this, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        // The result and the events are copied, because a late write by the quiet check would
        // change both originals and hide itself.
        const InternetCheckResult visible = *s.internet();
        const Events events = rig->events();
        QCOMPARE(visible.verdict, Verdict::online);
        // Proves that the quiet check really reached its server; without a request the comparison
        // below would pass for nothing.
        QVERIFY(QTest::qWaitFor([&] { return !m_servers.slow.requests.isEmpty(); }, 3000));
        // Leaves the older quiet check time to end before the stored result is compared.
        QTest::qWait(1700);
        QCOMPARE(*s.internet(), visible);
        QCOMPARE(rig->events(), events);
        QCOMPARE(s.light(), Light::ready);
    }

    // A quiet check toward the fast server, then checkNow toward the slow one: the quiet result
    // is stored, but the light stays busy until the visible check ends.
    void lightBusyUntilTheVisibleCheckEnds()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(rig->waitIdle());
        // Both fast checks end with the same verdict, so the time of the check is what tells the
        // quiet result from this first one.
        const QDateTime firstCheck = s.internet()->checkedAt;
        bool done = false;
        // Acts on the signal itself so that the visible check starts while the quiet one is still
        // running. Starting it after a wait could miss the overlap, because the fast server
        // answers quickly. The condition skips the signals for a check that ends and those after
        // the visible check is done.
        connect(&s, &NetworkStatus::isCheckingChanged, this, [&] {
            if (!s.isChecking() || done)
                return;
            s.setRecheckInterval(std::nullopt);
            s.setConfiguration(configuration(m_servers.slow));
            s.checkNow(this, [&] { done = true; });
        });
        s.setRecheckInterval(50ms);
        QVERIFY(QTest::qWaitFor([&] { return s.internet()->checkedAt != firstCheck; }, 3000));
        QVERIFY(!done);
        QCOMPARE(s.internet()->verdict, Verdict::online);
        // The quiet check has ended and stored online, yet the state must stay busy: a visible
        // check is still open, and showing green now would be followed at once by a problem.
        QVERIFY(s.isChecking());
        QCOMPARE(s.light(), Light::busy);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        QVERIFY(!s.isChecking());
        QCOMPARE(s.internet()->verdict, Verdict::noInternet);
        QCOMPARE(s.light(), Light::problem);
        QCOMPARE(rig->events().first(), NetworkEvent::internetLost(Verdict::noInternet));
    }

    // A check begun before a network change stores nothing when it ends.
    void checkBeforeAChangeStoresNothing()
    {
        auto rig = startedRig(m_servers.fast);
        NetworkStatus &s = rig->status;
        rig->setNetwork(Kind::wiredEthernet);
        QVERIFY(rig->waitIdle());
        const InternetCheckResult before = *s.internet();
        s.setConfiguration(configuration(m_servers.slow));
        bool done = false;
        s.checkNow(this, [&] { done = true; });
        // Ten seconds is longer than the rest of the test waits, so the new network's own check
        // cannot end here. If the stored result changed, the old check must have done it.
        s.setSettleDelay(10s);
        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        // The callback still has to come although the result is thrown away, or a caller waiting
        // on checkNow would wait without end.
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
        // A switch between two networks keeps the earlier result, unlike going offline, which
        // clears it.
        QCOMPARE(*s.internet(), before);
        QCOMPARE(rig->events().first(), NetworkEvent::switched(Kind::wiredEthernet, Kind::wifi));
        // The settle check still waits.
        QVERIFY(s.isChecking());
        QCOMPARE(s.light(), Light::busy);
    }

    // A Wi-Fi event refreshes the local info, so a new network name becomes an ssidChanged event.
    void wifiEventsRefresh()
    {
        auto rig = startedRig(m_servers.fast);
        rig->setNetwork(Kind::wifi, QStringLiteral("Home"));
        QVERIFY(rig->waitIdle());
        const int reads = rig->wifi.reads;
        rig->wifi.identity.ssid = QStringLiteral("Office");
        rig->wifi.announceChange();
        // The Wi-Fi source is read once, before announceChange() returns. The event needs the
        // refresh to finish, so it is awaited below.
        QCOMPARE(rig->wifi.reads, reads + 1);
        QTRY_COMPARE(rig->events().first(),
                     NetworkEvent::ssidChanged(QStringLiteral("Home"), QStringLiteral("Office")));
        // A new name counts as a network change, so it also starts a check and not just an event.
        QVERIFY(rig->status.isChecking());
    }
};

QTEST_GUILESS_MAIN(TestNetworkStatus)
#include "tst_NetworkStatus.moc"
