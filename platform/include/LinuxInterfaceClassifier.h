#pragma once

#include "NetworkPath.h"

#include <QString>

// The kind of a network device, read from sysfs (class/net/<name> under the root given here, so
// tests can hand in a tree of their own): a wireless directory → Wi-Fi; a wwan device type or a
// PPP device → cellular; the loopback device → loopback; a device with a hardware device behind
// it → Ethernet; anything virtual (bridge, veth, tun, docker0) → other.
class LinuxInterfaceClassifier {
public:
    explicit LinuxInterfaceClassifier(QString sysfsRoot = QStringLiteral("/sys"));

    NetworkPath::InterfaceType typeOf(const QString &name) const;

private:
    QString m_root;
};
