/*
 * Runs InternetChecker against local servers and checks where its result comes from: the monitor
 * it can share, or a probe of its own. Tests build a MonitorRig, hand the checker pointers into
 * it, and change the rig's network to steer the outcome. Most runs go through a helper that blocks
 * until the callback fires; the two tests that must act during a run call run() directly and wait
 * themselves. The servers are started once and shared, so request counts are compared with an
 * earlier reading, not with zero.
 */
#include "InternetChecker.h"
#include "CheckServers.h"
#include "MonitorRig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = PrimaryNetworkKind;
using Verdict = InternetCheckResult::Verdict;
using OptString = std::optional<QString>;

class TestInternetChecker : public QObject {
    Q_OBJECT

    CheckServers m_servers;

    InternetProbe::Configuration fast() const { return MonitorRig::loopbackConfiguration(m_servers.fast.serverPort()); }
    InternetProbe::Configuration slow() const { return MonitorRig::loopbackConfiguration(m_servers.slow.serverPort()); }

    // The checker gets pointers into the rig, so declare the rig first in a test; the checker is
    // then destroyed before it.
    std::unique_ptr<InternetChecker> checker(MonitorRig &rig, const InternetProbe::Configuration &c, bool includeSSID,
                                             bool shared)
    {
        return std::make_unique<InternetChecker>(c, includeSSID, shared, &rig.status, &rig.info, &rig.probePath);
    }

    // One run; checks that isRunning holds until the result is stored and that it ends once.
    InternetCheckResult run(InternetChecker &c)
    {
        std::optional<InternetCheckResult> result;
        int calls = 0;
        bool storedBeforeIdle = true;
        auto connection = connect(&c, &InternetChecker::isRunningChanged, this, [&] {
            if (!c.isRunning() && !c.result())
                storedBeforeIdle = false;
        });
        c.run(this, [&](const InternetCheckResult &r) {
            ++calls;
            result = r;
        });
        // The callback has to arrive later through the event loop, and isRunning must already be
        // true when run() returns.
        if (result || !c.isRunning())
            qFatal("finished inside run()");
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 15000))
            qFatal("no result");
        // Keeps the event loop turning a little longer so that a second callback would be counted.
        QTest::qWait(20);
        // The slot refers to locals of this call, and ssidAndNote runs the same checker twice, so
        // the connection must not outlive the call.
        disconnect(connection);
        if (calls != 1 || c.isRunning() || !storedBeforeIdle)
            qFatal("bad run end");
        return *result;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_servers.start(QStringLiteral(VELL_TEST_DATA_DIR))); }

    // The monitor's result, whatever the checker's own configuration says.
    void sharedResult()
    {
        MonitorRig rig(fast());
        rig.start();
        rig.setNetwork(Kind::wiredEthernet);
        auto c = checker(rig, slow(), true, true);
        const qsizetype slowRequests = m_servers.slow.requests.size();
        const InternetCheckResult result = run(*c);
        // The checker was configured for the slow server; an unchanged request count there shows
        // that it sent no probe of its own.
        QCOMPARE(m_servers.slow.requests.size(), slowRequests);
        QVERIFY(rig.status.isStarted());
        QCOMPARE(result.verdict, Verdict::online);
        QCOMPARE(c->result(), rig.status.internet());
        QVERIFY(!c->ssid());
        QVERIFY(!c->ssidNote());
    }

    // The monitor has no result after its check (the network went away during it): the checker
    // runs its own probe and fetches the Wi-Fi name again.
    void sharedWithoutResultRunsOwnProbe()
    {
        MonitorRig rig(slow());
        rig.start();
        rig.setNetwork(Kind::wifi, QStringLiteral("Home"));
        QVERIFY(rig.waitIdle());
        auto c = checker(rig, fast(), true, true);
        std::optional<InternetCheckResult> result;
        c->run(this, [&](const InternetCheckResult &r) { result = r; });
        rig.setNetwork(Kind::unavailable);
        // Read after the network is gone, so only later fetches count towards the comparison
        // below.
        const int reads = rig.wifi.reads;
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY(!rig.status.internet());
        QCOMPARE(result->verdict, Verdict::online);
        QCOMPARE(c->result(), result);
        QVERIFY(rig.wifi.reads > reads);
        QVERIFY(!c->ssid());
        QVERIFY(!c->isRunning());
    }

    void ssidAndNote_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<OptString>("name");
        QTest::addColumn<OptString>("ssid");
        QTest::addColumn<OptString>("note");
        const OptString home = QStringLiteral("Home");
        // Holds U+2011, the non-breaking hyphen; the comparison is exact, so an ordinary hyphen
        // would not match.
        const OptString wifiLabel = QStringLiteral("Wi\u2011Fi");
        for (bool shared : {false, true}) {
            const char *way = shared ? "shared" : "own";
            QTest::addRow("%s: ethernet", way)
                << shared << Kind::wiredEthernet << OptString() << OptString() << OptString();
            QTest::addRow("%s: wifi without a name", way)
                << shared << Kind::wifi << OptString() << OptString() << wifiLabel;
            QTest::addRow("%s: wifi named", way) << shared << Kind::wifi << home << home << OptString();
        }
    }

    // A found name clears an earlier note; without includeSSID nothing is fetched.
    void ssidAndNote()
    {
        QFETCH(bool, shared);
        QFETCH(Kind, kind);
        QFETCH(OptString, name);
        QFETCH(OptString, ssid);
        QFETCH(OptString, note);
        MonitorRig rig(fast());
        rig.start();
        rig.setNetwork(Kind::wifi);
        auto c = checker(rig, fast(), true, shared);
        // Running on a nameless Wi-Fi first leaves a note behind, which the second run has to
        // clear in the Ethernet and named rows.
        run(*c);
        QCOMPARE(c->ssidNote(), OptString(QStringLiteral("Wi\u2011Fi")));

        rig.setNetwork(kind, name);
        run(*c);
        QCOMPARE(c->ssid(), ssid);
        QCOMPARE(c->ssidNote(), note);

        // The network has a name here, so a missing one can only be due to includeSSID being
        // false.
        rig.setNetwork(Kind::wifi, QStringLiteral("Other"));
        auto quiet = checker(rig, fast(), false, shared);
        run(*quiet);
        QVERIFY(!quiet->ssid() && !quiet->ssidNote());
    }

    // Two overlapping own-probe runs: the newer one's result stays, and isRunning holds until
    // the older one ends.
    void overlappingRuns()
    {
        MonitorRig rig(fast());
        auto c = checker(rig, slow(), false, false);
        std::optional<InternetCheckResult> older, newer;
        c->run(this, [&](const InternetCheckResult &r) { older = r; });
        // The older run keeps the slow configuration it started with and ends as noInternet; only
        // the newer one uses the fast servers and ends as online.
        c->setConfiguration(fast());
        c->run(this, [&](const InternetCheckResult &r) { newer = r; });
        QVERIFY(QTest::qWaitFor([&] { return newer.has_value(); }, 10000));
        QVERIFY(!older);
        QVERIFY(c->isRunning());
        QCOMPARE(c->result(), newer);
        QVERIFY(QTest::qWaitFor([&] { return older.has_value(); }, 10000));
        QCOMPARE(older->verdict, Verdict::noInternet);
        QCOMPARE(c->result(), newer);
        QCOMPARE(c->result()->verdict, Verdict::online);
        QVERIFY(!c->isRunning());
    }
};

QTEST_GUILESS_MAIN(TestInternetChecker)
#include "tst_InternetChecker.moc"
