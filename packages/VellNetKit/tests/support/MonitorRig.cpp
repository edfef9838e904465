/*
 * Builds a network monitor whose inputs are set by hand and drives it through its states. The
 * constructor wires the fake sources into the address reader and the monitor; after start(),
 * setNetwork() changes the fake Wi-Fi name and path and runs the event loop until both objects
 * show the result. waitIdle() waits for a running check to end, and events() reads what was
 * recorded.
 */
#include "MonitorRig.h"

#include "ProbeTestServer.h"

#include <QtTest>

using namespace std::chrono_literals;

// Members are initialised in declaration order, so the sources exist before info and status take
// their addresses.
MonitorRig::MonitorRig(const InternetProbe::Configuration &configuration)
    : info(&networkPath, &wifi,
           [] {
               LocalNetworkInfo::Addresses a;
               a.allIPv4 = {{"eth0", "10.0.0.2"}, {"wlan0", "192.168.1.4"}, {"wwan0", "10.9.9.9"}};
               return a;
           })
    , status(&info, &probePath, &wifi, configuration)
{
    NetworkPath lo;
    lo.satisfied = true;
    lo.interfaces = {{QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet}};
    probePath.setPath(lo);
    status.setSettleDelay(100ms);
    status.setRecheckInterval(std::nullopt);
}

InternetProbe::Configuration MonitorRig::loopbackConfiguration(quint16 httpsPort)
{
    InternetProbe::Configuration c;
    c.timeout = 3;
    c.captiveHost = QStringLiteral("127.0.0.1");
    c.httpsHost = QStringLiteral("localhost");
    c.directIP = QStringLiteral("127.0.0.1");
    c.dnsHost = QStringLiteral("localhost");
    c.captivePort = ProbeTestServer::closedPort();
    c.directPort = ProbeTestServer::closedPort();
    c.httpsPort = httpsPort;
    c.testEachInterface = false;
    return c;
}

// Each interface name but br0 has an address in the constructor's table. Unavailable yields an
// unsatisfied path without interfaces.
NetworkPath MonitorRig::pathOf(PrimaryNetworkKind kind)
{
    using Type = NetworkPath::InterfaceType;
    NetworkPath p;
    switch (kind) {
    case PrimaryNetworkKind::wifi:
        p.interfaces = {{QStringLiteral("wlan0"), Type::wifi}};
        break;
    case PrimaryNetworkKind::cellular:
        p.interfaces = {{QStringLiteral("wwan0"), Type::cellular}};
        break;
    case PrimaryNetworkKind::wiredEthernet:
        p.interfaces = {{QStringLiteral("eth0"), Type::wiredEthernet}};
        break;
    case PrimaryNetworkKind::other:
        p.interfaces = {{QStringLiteral("br0"), Type::other}};
        break;
    case PrimaryNetworkKind::unavailable:
        break;
    }
    p.satisfied = kind != PrimaryNetworkKind::unavailable;
    return p;
}

void MonitorRig::start()
{
    status.start();
    QTest::qWait(50);
}

QList<NetworkEvent> MonitorRig::events() const
{
    QList<NetworkEvent> list;
    for (const NetworkEventRecord &r : status.recentEvents())
        list << r.event;
    return list;
}

void MonitorRig::setNetwork(PrimaryNetworkKind kind, std::optional<QString> ssid)
{
    // Set before the path, because the fake answers a read with the identity it holds when its
    // timer fires.
    wifi.identity.ssid = ssid;
    networkPath.setPath(pathOf(kind));
    // A name is expected on Wi-Fi only; for another kind the wait is for no name, even if one was
    // passed.
    const std::optional<QString> expected = kind == PrimaryNetworkKind::wifi ? ssid : std::nullopt;
    if (!QTest::qWaitFor(
            [&] { return status.kind() == kind && status.ssid() == expected && info.snapshot().primaryKind == kind; }))
        qFatal("snapshot not applied");
    QTest::qWait(20);
}

// True at once when no check is running, false if one still runs after ten seconds.
bool MonitorRig::waitIdle()
{
    return QTest::qWaitFor([&] { return !status.isChecking(); }, 10000);
}
