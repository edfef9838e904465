/*
 * Keeps one current picture of the machine's network and signals each new one. A path change flows
 * through pathDidUpdate, which publishes the connection kind and cost at once and then calls
 * refresh to gather addresses and the Wi-Fi identity; their arrival leads to a second publish.
 * Both stages share m_snapshot: the second reads the kind from it, so the first must have stored
 * it by then. The static helpers pick the interface to show and word the result, and need no
 * instance.
 */
#include "LocalNetworkInfo.h"

#include "LinuxNetworkPathSource.h"
#include "NetworkManagerWiFiSource.h"
#include "OutsideText.h"
#include "WiFiSource.h"

#include <QTimer>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

LocalNetworkInfo::LocalNetworkInfo(NetworkPathSource *pathSource, WiFiSource *wifiSource, AddressReader addresses,
                                   QObject *parent)
    : QObject(parent)
    , m_path(pathSource)
    , m_wifi(wifiSource)
    , m_addresses(std::move(addresses))
{
    // Without a path source no update arrives by itself; refresh still works, but keeps whatever
    // kind the snapshot already has.
    if (!pathSource)
        return;
    connect(pathSource, &NetworkPathSource::pathChanged, this, &LocalNetworkInfo::pathDidUpdate);
    // A path observer reports the path it starts with; this one does so as soon as the loop runs.
    QTimer::singleShot(0, this, [this] {
        if (m_path)
            pathDidUpdate(m_path->currentPath());
    });
}

LocalNetworkInfo &LocalNetworkInfo::shared()
{
    // Built on first use and never deleted, so references to it stay valid until the process ends.
    static LocalNetworkInfo *instance = [] {
        auto *path = new LinuxNetworkPathSource();
        auto *wifi = new NetworkManagerWiFiSource();
        return new LocalNetworkInfo(path, wifi);
    }();
    return *instance;
}

void LocalNetworkInfo::publish(const LocalNetworkSnapshot &snapshot)
{
    // Stored before the signal, so a slot that asks this object for its state sees the same values
    // it was handed.
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged(m_snapshot);
}

void LocalNetworkInfo::pathDidUpdate(const NetworkPath &path)
{
    // Starting from a copy keeps the previous name and addresses in this first publication;
    // refresh replaces them shortly after.
    LocalNetworkSnapshot next = m_snapshot;
    next.primaryKind = primaryKind(path);
    // Linux marks no path expensive by itself; a cellular kind is.
    next.isExpensive = path.isExpensive || next.primaryKind == PrimaryNetworkKind::cellular;
    next.isConstrained = path.isConstrained;
    publish(next);
    // Must follow publish, because the finishing step of refresh takes kind and cost from
    // m_snapshot.
    refresh();
}

PrimaryNetworkKind LocalNetworkInfo::primaryKind(const NetworkPath &path)
{
    using Type = NetworkPath::InterfaceType;
    // An unsatisfied path is offline whatever interfaces it lists.
    if (!path.satisfied)
        return PrimaryNetworkKind::unavailable;
    // The first matching type wins, not the first interface in the list: a path with Ethernet and
    // Wi-Fi both present reports wifi, and one with cellular and Ethernet reports cellular.
    const auto uses = [&](Type type) {
        return std::any_of(path.interfaces.begin(), path.interfaces.end(),
                           [type](const NetworkPath::Interface &i) { return i.type == type; });
    };
    if (uses(Type::wifi))
        return PrimaryNetworkKind::wifi;
    if (uses(Type::cellular))
        return PrimaryNetworkKind::cellular;
    if (uses(Type::wiredEthernet))
        return PrimaryNetworkKind::wiredEthernet;
    // Reached when none of the three named types is present. A path with only loopback, or with no
    // interfaces, counts as unavailable even though it is satisfied.
    if (std::any_of(path.interfaces.begin(), path.interfaces.end(),
                    [](const NetworkPath::Interface &i) { return i.type != Type::loopback; }))
        return PrimaryNetworkKind::other;
    return PrimaryNetworkKind::unavailable;
}

void LocalNetworkInfo::refresh(QObject *context, SnapshotHandler done)
{
    // Addresses and route devices are read now and captured by value, while the Wi-Fi answer may
    // come later. The kind is read only in finish, so a path change in between is respected.
    const Addresses addresses = m_addresses ? m_addresses() : Addresses();
    QStringList routeDevices;
    if (m_path) {
        for (const NetworkPath::Interface &i : m_path->currentPath().interfaces)
            routeDevices << i.name;
    }
    QPointer<QObject> guard(context);
    // A null guard can mean that no context was given or that it has since been destroyed. This
    // flag tells them apart: done runs in the first case and is dropped in the second, while the
    // snapshot is published in both.
    const bool hasContext = context != nullptr;
    auto finish = [this, addresses, routeDevices, guard, hasContext, done](const WiFiSource::Identity &identity) {
        const LocalNetworkSnapshot &current = m_snapshot;
        // Built from scratch, so a name or address that has gone away does not linger from the
        // previous snapshot.
        LocalNetworkSnapshot next;
        next.primaryKind = current.primaryKind;
        next.isExpensive = current.isExpensive;
        next.isConstrained = current.isConstrained;
        // An unavailable path stays unavailable: an address on a bridge or a container interface
        // never makes the machine look online.
        if (current.primaryKind != PrimaryNetworkKind::unavailable) {
            // Metering can only raise the flag here; pathDidUpdate is what sets it afresh from the
            // path.
            next.isExpensive = current.isExpensive || identity.metered;
            next.ssid = OutsideText::plain(identity.ssid);
            next.bssid = OutsideText::plain(identity.bssid);
            next.allIPv4 = addresses.allIPv4;
            next.allIPv6 = addresses.allIPv6;
            next.interface = chooseInterface(addresses.allIPv4, routeDevices);
            if (next.interface) {
                // The lookup always finds an entry, since chooseInterface returns only keys of
                // allIPv4.
                next.ipv4 = addresses.allIPv4.value(*next.interface);
                if (addresses.allIPv6.contains(*next.interface))
                    next.ipv6 = addresses.allIPv6.value(*next.interface);
            }
        }
        publish(next);
        if (done && (!hasContext || guard))
            done(m_snapshot);
    };
    if (m_wifi) {
        m_wifi->readIdentity(this, finish);
    } else {
        // The timer keeps delivery asynchronous without a Wi-Fi source too, so done does not run
        // inside the call to refresh.
        QTimer::singleShot(0, this, [finish] { finish(WiFiSource::Identity()); });
    }
}

std::optional<QString> LocalNetworkInfo::chooseInterface(const QMap<QString, QString> &allIPv4,
                                                         const QStringList &routeDevices)
{
    // Devices on the route come first, in path order. With routes tun0, eth0 and IPv4 addresses on
    // eth0 and wlan0, the result is eth0: tun0 has no address, and wlan0 is not consulted.
    for (const QString &device : routeDevices) {
        if (allIPv4.contains(device))
            return device;
    }
    // Name prefixes decide when no route device has an IPv4 address. Prefixes in one group rank
    // equally, and the map's sorted keys settle ties: enp3s0 comes before eth0, while docker0 and
    // wwan0 together give wwan0.
    const QList<QStringList> preferences{
        {QStringLiteral("wl")}, {QStringLiteral("en"), QStringLiteral("eth")}, {QStringLiteral("ww")}};
    for (const QStringList &prefixes : preferences) {
        for (auto it = allIPv4.keyBegin(); it != allIPv4.keyEnd(); ++it) {
            for (const QString &prefix : prefixes) {
                if (it->startsWith(prefix))
                    return *it;
            }
        }
    }
    // firstKey needs a non-empty map, so this test has to come before it.
    if (allIPv4.isEmpty())
        return std::nullopt;
    return allIPv4.firstKey();
}

LocalNetworkInfo::Addresses LocalNetworkInfo::interfaceAddresses()
{
    Addresses result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return result;
    // The list holds one entry per address, so an interface can appear several times, and an entry
    // may have no address at all; hence the null test before the family is read.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) || !entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[1025] = {};
        const socklen_t length = family == AF_INET ? 16 : 28;
        // NI_NUMERICHOST asks for the address in digits, which avoids a name lookup that could
        // block. An entry that cannot be converted is skipped and the rest still count.
        if (getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QString name = QString::fromUtf8(entry->ifa_name);
        QMap<QString, QString> &table = family == AF_INET ? result.allIPv4 : result.allIPv6;
        if (!table.contains(name))
            table.insert(name, QString::fromUtf8(host));
    }
    // Names and addresses have been copied into QStrings by now, so nothing in result points into
    // the list.
    freeifaddrs(list);
    return result;
}

QString LocalNetworkInfo::networkLabel(const LocalNetworkSnapshot &snapshot, LocationAuthorization auth)
{
    // Every kind but wifi returns here, so the authorization matters only for Wi-Fi without a
    // known name.
    switch (snapshot.primaryKind) {
    case PrimaryNetworkKind::cellular:
        return QStringLiteral("Cellular");
    case PrimaryNetworkKind::wiredEthernet:
        return QStringLiteral("Ethernet");
    case PrimaryNetworkKind::other:
        return QStringLiteral("Other network");
    case PrimaryNetworkKind::unavailable:
        return QStringLiteral("Offline");
    case PrimaryNetworkKind::wifi:
        break;
    }
    if (snapshot.ssid && !snapshot.ssid->isEmpty())
        return QStringLiteral("Wi\u2011Fi: ") + OutsideText::plain(*snapshot.ssid);
    // Reached with the name missing or empty. Both authorized values take the default, since
    // asking for Location again would not help there.
    switch (auth) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        return QStringLiteral("Wi\u2011Fi — name hidden (turn on Location in Settings)");
    case LocationAuthorization::notDetermined:
        return QStringLiteral("Wi\u2011Fi — tap to show the network name");
    default:
        return QStringLiteral("Wi\u2011Fi");
    }
}

QString LocalNetworkInfo::authorizationName(LocationAuthorization auth)
{
    switch (auth) {
    case LocationAuthorization::notDetermined:
        return QStringLiteral("not determined");
    case LocationAuthorization::restricted:
        return QStringLiteral("restricted");
    case LocationAuthorization::denied:
        return QStringLiteral("denied");
    case LocationAuthorization::authorizedAlways:
        return QStringLiteral("always");
    case LocationAuthorization::authorizedWhenInUse:
        return QStringLiteral("when in use");
    }
    // Catches a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}
