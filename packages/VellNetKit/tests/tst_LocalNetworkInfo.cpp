/*
 * Checks how a network path, a table of addresses and a Wi-Fi identity become one
 * LocalNetworkSnapshot, and which texts are derived from it. The stateless functions are tested by
 * table: Qt Test runs each _data slot first and then feeds its rows to the slot with the same
 * name. The later tests run a LocalNetworkInfo on fake sources, with a lambda that supplies the
 * addresses. There a path change publishes at once, while a refresh answers later through the
 * event loop, so the tests wait for it with the QTRY macros or qWait.
 */
#include "FakePathSource.h"
#include "FakeWiFiSource.h"
#include "LocalNetworkInfo.h"

#include <QtTest>

using Kind = PrimaryNetworkKind;
using Auth = LocalNetworkInfo::LocationAuthorization;
using OptString = std::optional<QString>;
using Type = NetworkPath::InterfaceType;
using Table = QMap<QString, QString>;

namespace {

// Fields other than the kind and the name keep their defaults, so a row built with it depends on
// those two alone. Leaving out ssid gives an optional without a value, which is not the same as an
// optional that holds an empty QString; the labels rows use both.
LocalNetworkSnapshot snapshotOf(Kind kind, OptString ssid = {})
{
    LocalNetworkSnapshot s;
    s.primaryKind = kind;
    s.ssid = ssid;
    return s;
}

// The interfaces keep the order in which they are written, which lets the primaryKind rows put the
// winning interface last.
NetworkPath pathOf(QList<NetworkPath::Interface> interfaces, bool satisfied = true)
{
    NetworkPath p;
    p.satisfied = satisfied;
    p.interfaces = interfaces;
    return p;
}

// U+2011 is the non-breaking hyphen. The labels use it, while displayName uses the plain hyphen,
// so the two spellings of the word do not compare equal and must not be swapped in the expected
// texts.
const QString wifiWord = QStringLiteral("Wi\u2011Fi");

} // namespace

class TestLocalNetworkInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The raw name is for reading back and the display name is for people, so they may differ in
    // more than case: wiredEthernet is shown as "Ethernet".
    void kindNames_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");
        QTest::newRow("wifi") << Kind::wifi << "wifi"
                              << "Wi-Fi";
        QTest::newRow("cellular") << Kind::cellular << "cellular"
                                  << "Cellular";
        QTest::newRow("wired") << Kind::wiredEthernet << "wiredEthernet"
                               << "Ethernet";
        QTest::newRow("other") << Kind::other << "other"
                               << "Other network";
        QTest::newRow("unavailable") << Kind::unavailable << "unavailable"
                                     << "No network";
    }

    void kindNames()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, raw);
        QFETCH(QString, display);
        QCOMPARE(rawValue(kind), raw);
        QCOMPARE(displayName(kind), display);
        QCOMPARE(primaryNetworkKindFromRawValue(raw), std::optional<Kind>(kind));
        // Reading a raw name is an exact match. "WIFI" and "wifi " both give no value, so the
        // parser must neither fold case nor trim.
        QCOMPARE(primaryNetworkKindFromRawValue(raw.toUpper()), std::nullopt);
        QCOMPARE(primaryNetworkKindFromRawValue(raw + QLatin1Char(' ')), std::nullopt);
    }

    // networkLabel knows the Location authorization, while label() sees only the snapshot. Their
    // expected texts therefore differ just in the rows for Wi-Fi without a name, where
    // networkLabel can say what the user may do about it.
    void labels_data()
    {
        QTest::addColumn<LocalNetworkSnapshot>("snapshot");
        QTest::addColumn<Auth>("auth");
        QTest::addColumn<QString>("networkLabel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("needsLocation");
        const QString needs = wifiWord + QStringLiteral(" (name needs Location)");
        // The name "x" is set on purpose: away from Wi-Fi a name must not reach the label, and a
        // denied authorization must not matter.
        QTest::newRow("cellular") << snapshotOf(Kind::cellular, QStringLiteral("x")) << Auth::denied << "Cellular"
                                  << "Cellular"
                                  << "antenna.radiowaves.left.and.right" << false;
        QTest::newRow("ethernet") << snapshotOf(Kind::wiredEthernet) << Auth::notDetermined << "Ethernet"
                                  << "Ethernet"
                                  << "point.3.connected.trianglepath.dotted" << false;
        QTest::newRow("other") << snapshotOf(Kind::other) << Auth::authorizedAlways << "Other network"
                               << "Other network"
                               << "network" << false;
        // The label for no network is "Offline", although displayName calls the same kind "No
        // network".
        QTest::newRow("offline") << snapshotOf(Kind::unavailable) << Auth::authorizedAlways << "Offline"
                                 << "Offline"
                                 << "wifi.slash" << false;
        // A name that is already known is shown even with Location denied; the authorization
        // counts only when the name is missing.
        QTest::newRow("named") << snapshotOf(Kind::wifi, QStringLiteral("Home")) << Auth::denied << wifiWord + ": Home"
                               << wifiWord + ": Home"
                               << "wifi" << false;
        // The line feed is replaced one for one by U+FFFD, so "A\nB" becomes three visible
        // characters and the label stays on one line.
        QTest::newRow("control characters in the name")
            << snapshotOf(Kind::wifi, QStringLiteral("A\nB")) << Auth::authorizedAlways
            << wifiWord + QStringLiteral(": A\ufffdB") << wifiWord + QStringLiteral(": A\ufffdB") << "wifi" << false;
        QTest::newRow("denied") << snapshotOf(Kind::wifi) << Auth::denied
                                << wifiWord + " — name hidden (turn on Location in Settings)" << needs << "wifi"
                                << true;
        // The optional holds a value here, but the string in it is empty. That must count as a
        // missing name, or the label would end in a bare colon.
        QTest::newRow("restricted, empty name")
            << snapshotOf(Kind::wifi, QString()) << Auth::restricted
            << wifiWord + " — name hidden (turn on Location in Settings)" << needs << "wifi" << true;
        QTest::newRow("not determined") << snapshotOf(Kind::wifi) << Auth::notDetermined
                                        << wifiWord + " — tap to show the network name" << needs << "wifi" << true;
        // With permission granted and still no name there is nothing to ask of the user, so
        // networkLabel falls back to the bare word. needsLocationForName cannot see the
        // authorization and stays true.
        QTest::newRow("when in use") << snapshotOf(Kind::wifi) << Auth::authorizedWhenInUse << wifiWord << needs
                                     << "wifi" << true;
    }

    void labels()
    {
        QFETCH(LocalNetworkSnapshot, snapshot);
        QFETCH(Auth, auth);
        QFETCH(QString, networkLabel);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(bool, needsLocation);
        QCOMPARE(LocalNetworkInfo::networkLabel(snapshot, auth), networkLabel);
        QCOMPARE(snapshot.label(), label);
        QCOMPARE(snapshot.symbolName(), symbol);
        QCOMPARE(snapshot.needsLocationForName(), needsLocation);
    }

    void authorizationNames()
    {
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth::notDetermined), "not determined");
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth::restricted), "restricted");
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth::denied), "denied");
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth::authorizedAlways), "always");
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth::authorizedWhenInUse), "when in use");
        // 42 matches none of the values tested above, so the function needs a fallback text for
        // numbers it does not know.
        QCOMPARE(LocalNetworkInfo::authorizationName(Auth(42)), "unknown");
    }

    void emptySnapshot()
    {
        const LocalNetworkSnapshot &e = LocalNetworkSnapshot::empty();
        // Comparing addresses shows that empty() hands out one shared object, so the reference
        // kept in e does not refer to a temporary.
        QCOMPARE(&e, &LocalNetworkSnapshot::empty());
        QCOMPARE(e, LocalNetworkSnapshot());
        QCOMPARE(e.primaryKind, Kind::unavailable);
        QVERIFY(!e.ssid && !e.interface && e.allIPv4.isEmpty() && !e.isExpensive && !e.isConstrained);
    }

    // The rows fix the order of preference: Wi-Fi, then cellular, then Ethernet, then other. The
    // position in the list does not decide: with eth0 first and wlan0 second the answer is still
    // wifi.
    void primaryKind_data()
    {
        QTest::addColumn<NetworkPath>("path");
        QTest::addColumn<Kind>("kind");
        // The satisfied flag outranks the interfaces: a path that is not satisfied is unavailable
        // even though it lists wlan0.
        QTest::newRow("not satisfied") << pathOf({{"wlan0", Type::wifi}}, false) << Kind::unavailable;
        QTest::newRow("wifi anywhere") << pathOf({{"eth0", Type::wiredEthernet}, {"wlan0", Type::wifi}}) << Kind::wifi;
        QTest::newRow("cellular before ethernet")
            << pathOf({{"eth0", Type::wiredEthernet}, {"wwan0", Type::cellular}}) << Kind::cellular;
        QTest::newRow("ethernet") << pathOf({{"eth0", Type::wiredEthernet}}) << Kind::wiredEthernet;
        // Loopback does not count as a network. Beside br0 it leaves the answer at other, and
        // alone in the next row it gives unavailable.
        QTest::newRow("bridge") << pathOf({{"br0", Type::other}, {"lo", Type::loopback}}) << Kind::other;
        QTest::newRow("loopback only") << pathOf({{"lo", Type::loopback}}) << Kind::unavailable;
        QTest::newRow("no interfaces") << pathOf({}) << Kind::unavailable;
    }

    void primaryKind()
    {
        QFETCH(NetworkPath, path);
        QFETCH(Kind, kind);
        QCOMPARE(LocalNetworkInfo::primaryKind(path), kind);
    }

    // Two rules apply in turn. The first device in the routes list that has an IPv4 address wins;
    // if there is none, the name prefix decides, with wl before en or eth, then ww, then whatever
    // is left.
    void chooseInterface_data()
    {
        QTest::addColumn<Table>("ipv4");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<OptString>("chosen");
        const Table several{{"docker0", "172.17.0.1"}, {"eth0", "10.0.0.2"}, {"wlan0", "192.168.1.4"}};
        // wwan0 leads the routes but has no address in the table, so it is passed over. eth0 comes
        // next and wins, although by prefix alone wlan0 would be preferred.
        QTest::newRow("lowest-metric route device with IPv4")
            << several << QStringList{"wwan0", "eth0", "wlan0"} << OptString("eth0");
        // docker0 is the first key in the table, yet wlan0 is chosen, so a container bridge does
        // not become the main interface just by sorting first.
        QTest::newRow("route devices without IPv4: wl first") << several << QStringList{"wwan0"} << OptString("wlan0");
        QTest::newRow("no routes: en before ww")
            << Table{{"wwan0", "10.1.1.1"}, {"enp3s0", "10.0.0.2"}} << QStringList() << OptString("enp3s0");
        QTest::newRow("eth counts as wired")
            << Table{{"wwp0", "1.1.1.1"}, {"eth1", "2.2.2.2"}} << QStringList() << OptString("eth1");
        // A QMap iterates in key order and tun0 sorts before wwp0, so simply taking the first
        // entry would fail this row.
        QTest::newRow("ww before any") << Table{{"tun0", "1.1.1.1"}, {"wwp0", "2.2.2.2"}} << QStringList()
                                       << OptString("wwp0");
        QTest::newRow("any") << Table{{"tun0", "1.1.1.1"}} << QStringList() << OptString("tun0");
        // A route alone is not enough: eth0 has no address, so no interface is chosen.
        QTest::newRow("none") << Table() << QStringList{"eth0"} << OptString();
    }

    void chooseInterface()
    {
        QFETCH(Table, ipv4);
        QFETCH(QStringList, routes);
        QFETCH(OptString, chosen);
        QCOMPARE(LocalNetworkInfo::chooseInterface(ipv4, routes), chosen);
    }

    // The path report publishes the kind at once, then the refresh that follows publishes the
    // addresses and the name; an unavailable path never gets a guessed kind.
    void pathReportsAndRefresh()
    {
        FakePathSource path;
        FakeWiFiSource wifi;
        // The trailing carriage return checks that the name is cleaned before it is stored in the
        // snapshot, not only when a label is built.
        wifi.identity.ssid = QStringLiteral("Home\r");
        wifi.identity.bssid = QStringLiteral("aa:bb");
        LocalNetworkInfo::Addresses addresses;
        // br0 sorts ahead of wlan0, so the wlan0 expected below must come from the choice of
        // interface and not from the order of the map.
        addresses.allIPv4 = {{"br0", "172.18.0.1"}, {"wlan0", "192.168.1.4"}};
        addresses.allIPv6 = {{"wlan0", "fe80::1%wlan0"}};
        // The lambda reads addresses by reference at each call, and the fakes are passed as
        // pointers. All of them are declared before info, so they are destroyed after it.
        LocalNetworkInfo info(&path, &wifi, [&] { return addresses; });
        QList<LocalNetworkSnapshot> published;
        connect(&info, &LocalNetworkInfo::snapshotChanged, this,
                [&](const LocalNetworkSnapshot &s) { published << s; });

        // The starting report: unavailable, and the bridge's address changes nothing.
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(published[0], LocalNetworkSnapshot::empty());
        QCOMPARE(published[1], LocalNetworkSnapshot::empty());

        published.clear();
        path.setPath(pathOf({{"wlan0", Type::wifi}}));
        // No wait is needed: setPath delivers the first publication before it returns. It carries
        // the kind only, and the interface stays empty until the refresh has read the addresses.
        QCOMPARE(published.size(), 1);
        QCOMPARE(published[0].primaryKind, Kind::wifi);
        QVERIFY(!published[0].interface);
        QTRY_COMPARE(published.size(), 2);
        const LocalNetworkSnapshot s = published[1];
        QCOMPARE(s.primaryKind, Kind::wifi);
        QCOMPARE(s.ssid, OptString(QStringLiteral("Home\ufffd")));
        QCOMPARE(s.bssid, OptString("aa:bb"));
        QCOMPARE(s.interface, OptString("wlan0"));
        QCOMPARE(s.ipv4, OptString("192.168.1.4"));
        QCOMPARE(s.ipv6, OptString("fe80::1%wlan0"));
        // The full table still holds the bridge's address, although ipv4 names only the address of
        // the chosen interface.
        QCOMPARE(s.allIPv4, addresses.allIPv4);
        QCOMPARE(info.snapshot(), s);
        QCOMPARE(info.networkLabel(), wifiWord + QStringLiteral(": Home\ufffd"));

        // A refresh publishes once, also when nothing changed, and hands back what it published.
        published.clear();
        std::optional<LocalNetworkSnapshot> returned;
        int calls = 0;
        info.refresh(this, [&](const LocalNetworkSnapshot &r) {
            ++calls;
            returned = r;
        });
        // The callback must not run inside refresh() itself, so callers can finish their own work
        // before the answer comes.
        QVERIFY(!returned);
        QTRY_VERIFY(returned);
        // Keeps the event loop running a little longer, so a second call or a second publication
        // would show up in the counts below.
        QTest::qWait(10);
        QCOMPARE(calls, 1);
        QCOMPARE(published, QList<LocalNetworkSnapshot>{s});
        QCOMPARE(*returned, s);

        // Metered Wi-Fi and cellular paths are expensive.
        wifi.identity.metered = true;
        published.clear();
        info.refresh();
        QTRY_COMPARE(published.size(), 1);
        QVERIFY(published[0].isExpensive);
        path.setPath(pathOf({{"wwan0", Type::cellular}}));
        // Read straight after setPath, ahead of the refresh that follows it.
        QVERIFY(info.snapshot().isExpensive);
        // Lets the refresh started by the cellular path finish. Otherwise its publication could
        // arrive after the clear() below and be counted as one of the two expected there.
        QTest::qWait(30);

        // Losing the path drops every address and the name.
        published.clear();
        // The fakes still offer the name and the addresses, so the empty snapshot at the end must
        // come from the path being unavailable.
        path.setPath(pathOf({{"wlan0", Type::wifi}}, false));
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(published[1], LocalNetworkSnapshot::empty());
    }

    void noWiFiSourceGivesNoName()
    {
        FakePathSource path;
        path.setPath(pathOf({{"wlan0", Type::wifi}}));
        // The Wi-Fi source may be null. The refresh must then still complete and fill in the
        // interface and addresses, leaving just the name without a value.
        LocalNetworkInfo info(&path, nullptr, [] {
            LocalNetworkInfo::Addresses a;
            a.allIPv4 = {{"wlan0", "192.168.1.4"}};
            return a;
        });
        std::optional<LocalNetworkSnapshot> returned;
        info.refresh(this, [&](const LocalNetworkSnapshot &r) { returned = r; });
        QVERIFY(!returned);
        QTRY_VERIFY(returned);
        QVERIFY(!returned->ssid);
        QCOMPARE(returned->interface, OptString("wlan0"));
    }

    void contextGoneGetsNothing()
    {
        FakePathSource path;
        FakeWiFiSource wifi;
        LocalNetworkInfo info(&path, &wifi, [] { return LocalNetworkInfo::Addresses(); });
        auto *context = new QObject;
        bool called = false;
        info.refresh(context, [&](const LocalNetworkSnapshot &) { called = true; });
        // The context is deleted after refresh() returns but before the event loop can deliver the
        // answer. The pending callback has to be dropped with it, since a real caller's callback
        // may use the object that is gone.
        delete context;
        QTest::qWait(30);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestLocalNetworkInfo)
#include "tst_LocalNetworkInfo.moc"
