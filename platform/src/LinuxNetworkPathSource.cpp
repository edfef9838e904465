/*
 * Keeps a current picture of which interfaces carry a default route, best first, and signals when
 * it changes. A netlink socket subscribed to link, address and route changes serves only as a
 * wake-up: its messages are thrown away, and a single-shot timer gathers a burst into one refresh.
 * Each refresh dumps the routes afresh over a second, short-lived socket, sorts them by metric,
 * drops interfaces that are down, and compares the result with the path last stored.
 */
#include "LinuxNetworkPathSource.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// With groups the socket receives multicast changes and never blocks, since the event loop drains
// it. With 0 it blocks, so that a dump can wait for its replies. Answers -1 on failure, with
// nothing left open.
int openNetlink(unsigned groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Adds one entry per interface a default route leaves through. A destination length of 0 is what
// makes a route a default one; blackhole and similar types are passed over because they lead
// nowhere.
void collectRoutes(const nlmsghdr *message, QList<LinuxNetworkPathSource::DefaultRoute> &routes)
{
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return;
    // The header has only 8 bits for the table, so RTA_TABLE, when present, overrides it with the
    // full number. The table can therefore be judged only after all attributes are read.
    quint32 table = route->rtm_table;
    quint32 metric = 0;
    int oif = 0;
    QList<int> hops;
    int length = int(RTM_PAYLOAD(message));
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_TABLE:
            table = *static_cast<const quint32 *>(RTA_DATA(attribute));
            break;
        case RTA_PRIORITY:
            metric = *static_cast<const quint32 *>(RTA_DATA(attribute));
            break;
        case RTA_OIF:
            oif = *static_cast<const int *>(RTA_DATA(attribute));
            break;
        case RTA_MULTIPATH: {
            const auto *hop = static_cast<const rtnexthop *>(RTA_DATA(attribute));
            int left = int(RTA_PAYLOAD(attribute));
            while (RTNH_OK(hop, left)) {
                hops << hop->rtnh_ifindex;
                left -= NLMSG_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
            break;
        }
        default:
            break;
        }
    }
    if (table != RT_TABLE_MAIN)
        return;
    if (oif)
        routes << LinuxNetworkPathSource::DefaultRoute{oif, metric};
    // A multipath route names its interfaces in its hops, which share the metric: two hops at
    // metric 100 give two entries of 100.
    for (const int index : hops)
        routes << LinuxNetworkPathSource::DefaultRoute{index, metric};
}

// NLMSG_OK, with the unsigned length field compared against a count already known to be
// non-negative (the macro compares it with the signed count as it stands).
bool messageFits(const nlmsghdr *message, int left)
{
    return left >= int(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
           message->nlmsg_len <= unsigned(left);
}

// Asks for one address family's routes and reads until the kernel marks the end, as a dump may
// span several datagrams. On false, routes already collected stay in the list.
bool dumpRoutes(int fd, unsigned char family, QList<LinuxNetworkPathSource::DefaultRoute> &routes)
{
    struct {
        nlmsghdr header;
        rtmsg route;
    } request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = family;
    request.route.rtm_family = family;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0)
        return false;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return false;
        int left = int(size);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); messageFits(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type == NLMSG_ERROR)
                return false;
            if (message->nlmsg_type == RTM_NEWROUTE)
                collectRoutes(message, routes);
        }
    }
}

// An interface that vanished since the route dump fails the ioctl and counts as down.
bool isUpAndNotLoopback(int control, const QByteArray &name)
{
    ifreq request;
    std::memset(&request, 0, sizeof request);
    // Copies at most IFNAMSIZ - 1 bytes, so the last zero from the memset always ends the name.
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    if (::ioctl(control, SIOCGIFFLAGS, &request) != 0)
        return false;
    return (request.ifr_flags & IFF_UP) && !(request.ifr_flags & IFF_LOOPBACK);
}

} // namespace

LinuxNetworkPathSource::LinuxNetworkPathSource(LinuxInterfaceClassifier classifier, QObject *parent)
    : NetworkPathSource(parent)
    , m_classifier(std::move(classifier))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(coalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &LinuxNetworkPathSource::refresh);
    // Subscribed before the first read below: a change that falls between the two waits in the
    // socket and leads to a refresh. If the socket cannot be opened, the path is still read once
    // here, but no notifier follows it.
    m_fd = openNetlink(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LinuxNetworkPathSource::drainMessages);
    }
    m_path = readPath();
}

LinuxNetworkPathSource::~LinuxNetworkPathSource()
{
    // The notifier must go before the descriptor it watches is closed; left to the QObject parent,
    // it would outlive it.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

QList<LinuxNetworkPathSource::DefaultRoute> LinuxNetworkPathSource::readDefaultRoutes()
{
    QList<DefaultRoute> routes;
    const int fd = openNetlink(0);
    if (fd < 0)
        return routes;
    dumpRoutes(fd, AF_INET, routes);
    dumpRoutes(fd, AF_INET6, routes);
    ::close(fd);
    return routes;
}

NetworkPath LinuxNetworkPathSource::readPath() const
{
    QList<DefaultRoute> routes = readDefaultRoutes();
    // Lower metrics are preferred. Being stable, the sort keeps IPv4 ahead of IPv6 where metrics
    // are equal. With eth0 at 100, wlan0 at 600 and eth0 again at 1024 for IPv6, the path becomes
    // eth0, wlan0: the loop below skips the repeat.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const DefaultRoute &a, const DefaultRoute &b) { return a.metric < b.metric; });
    NetworkPath path;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const DefaultRoute &route : routes) {
        char name[IF_NAMESIZE] = {};
        if (!::if_indextoname(unsigned(route.interfaceIndex), name))
            continue;
        const QString text = QString::fromLocal8Bit(name);
        if (std::any_of(path.interfaces.cbegin(), path.interfaces.cend(),
                        [&](const NetworkPath::Interface &i) { return i.name == text; }))
            continue;
        // Without the control socket no interface can be shown to be up, so the path comes out
        // unsatisfied.
        if (control < 0 || !isUpAndNotLoopback(control, QByteArray(name)))
            continue;
        path.interfaces << NetworkPath::Interface{text, m_classifier.typeOf(text)};
    }
    if (control >= 0)
        ::close(control);
    path.satisfied = !path.interfaces.isEmpty();
    // Linux marks no path as metered by itself; a cellular first device stands for one.
    path.isExpensive = path.satisfied && path.interfaces.first().type == NetworkPath::InterfaceType::cellular;
    return path;
}

// Empties the socket completely, since the notifier would fire again for whatever is left. The
// contents do not matter, because refresh reads the whole state anew.
void LinuxNetworkPathSource::drainMessages()
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size > 0)
            continue;
        // ENOBUFS (messages lost to an overflow) still means something changed: read on.
        if (size < 0 && (errno == EINTR || errno == ENOBUFS))
            continue;
        break;
    }
    // Starting a running timer restarts it, so the refresh comes coalesceMs after the last drain
    // of a burst, not after the first.
    m_coalesce.start();
}

void LinuxNetworkPathSource::refresh()
{
    const NetworkPath path = readPath();
    // Many messages leave the path as it was, such as a route outside the main table; those end
    // here without a signal.
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged(m_path);
}
