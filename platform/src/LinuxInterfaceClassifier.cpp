/*
 * Sorts a network interface into a kind by reading its folder under class/net in sysfs. The tests
 * run from specific to general and the first match wins: wireless, cellular, loopback, then any
 * interface backed by a device.
 */
#include "LinuxInterfaceClassifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Link-layer types of class/net/<name>/type (ARPHRD_PPP, ARPHRD_LOOPBACK).
constexpr int pppType = 512;
constexpr int loopbackType = 772;

// A file that cannot be opened reads as empty, so a missing type becomes 0 and a missing uevent
// matches nothing.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

LinuxInterfaceClassifier::LinuxInterfaceClassifier(QString sysfsRoot) : m_root(std::move(sysfsRoot)) {}

NetworkPath::InterfaceType LinuxInterfaceClassifier::typeOf(const QString &name) const
{
    using Type = NetworkPath::InterfaceType;
    // A name from outside must not walk out of the device's folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return Type::other;
    const QString base = m_root + QStringLiteral("/class/net/") + name;
    if (QFileInfo::exists(base + QStringLiteral("/wireless")) || QFileInfo::exists(base + QStringLiteral("/phy80211")))
        return Type::wifi;
    const QList<QByteArray> uevent = readSmallFile(base + QStringLiteral("/uevent")).split('\n');
    const int type = readSmallFile(base + QStringLiteral("/type")).trimmed().toInt();
    if (uevent.contains(QByteArrayLiteral("DEVTYPE=wwan")) || uevent.contains(QByteArrayLiteral("DEVTYPE=ppp")) ||
        type == pppType)
        return Type::cellular;
    if (type == loopbackType)
        return Type::loopback;
    // A modem can have a device entry too, so this comes after the cellular test. Bridges and
    // tunnels usually have none and end as other.
    if (QFileInfo(base + QStringLiteral("/device")).exists())
        return Type::wiredEthernet;
    return Type::other;
}
