/*
 * Builds a small copy of the /sys layout in a temporary folder and checks which type
 * LinuxInterfaceClassifier gives each interface in it. The tree is written once before the tests,
 * and the classifier gets its root as an argument, so the machine's own interfaces play no part. A
 * new row in the table usually needs its files added to the tree as well.
 */
#include "LinuxInterfaceClassifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Type = NetworkPath::InterfaceType;

class TestLinuxInterfaceClassifier : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // Makes the parent folders first, so a device with a file in it needs no folder call. A failed
    // QVERIFY marks the test as failed but returns from this helper alone, and the caller goes on.
    void file(const QString &path, const QByteArray &content)
    {
        const QString full = m_root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void folder(const QString &path) { QVERIFY(QDir().mkpath(m_root.filePath(path))); }

private Q_SLOTS:
    // A small tree shaped like /sys: devices under class/net, physical ones linked to a device.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        folder(QStringLiteral("devices/pci0000:00/0000:00:1f.6"));
        folder(QStringLiteral("devices/pci0000:00/0000:02:00.0"));
        // Adds an interface with a device link to a folder under devices, which is what marks it
        // as physical.
        const auto device = [this](const QString &name, const QString &target) {
            folder(QStringLiteral("class/net/") + name);
            QVERIFY(QFile::link(m_root.filePath(target),
                                m_root.filePath(QStringLiteral("class/net/") + name + QStringLiteral("/device"))));
        };
        device(QStringLiteral("wlp2s0"), QStringLiteral("devices/pci0000:00/0000:02:00.0"));
        // This interface has a device link and type 1, just like enp0s31f6 below, so the wireless
        // folder must outweigh both.
        folder(QStringLiteral("class/net/wlp2s0/wireless"));
        file(QStringLiteral("class/net/wlp2s0/type"), "1\n");
        // No type file and no device link here: the phy80211 folder has to be enough.
        folder(QStringLiteral("class/net/wlan1/phy80211"));
        file(QStringLiteral("class/net/wwan0/uevent"), "DEVTYPE=wwan\nINTERFACE=wwan0\nIFINDEX=5\n");
        file(QStringLiteral("class/net/ppp0/type"), "512\n");
        file(QStringLiteral("class/net/lo/type"), "772\n");
        device(QStringLiteral("enp0s31f6"), QStringLiteral("devices/pci0000:00/0000:00:1f.6"));
        file(QStringLiteral("class/net/enp0s31f6/type"), "1\n");
        file(QStringLiteral("class/net/enp0s31f6/uevent"), "INTERFACE=enp0s31f6\nIFINDEX=2\n");
        folder(QStringLiteral("class/net/br0/bridge"));
        file(QStringLiteral("class/net/br0/uevent"), "DEVTYPE=bridge\nINTERFACE=br0\n");
        file(QStringLiteral("class/net/br0/type"), "1\n");
        // Type 1 as for the wired card, but without a device link, so the expected type is other.
        file(QStringLiteral("class/net/veth1a2b/type"), "1\n");
        file(QStringLiteral("class/net/tun0/tun_flags"), "0x1001\n");
        file(QStringLiteral("class/net/tun0/type"), "65534\n");
        folder(QStringLiteral("class/net/docker0/bridge"));
    }

    void typeOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Type>("type");
        QTest::newRow("wireless") << "wlp2s0" << Type::wifi;
        QTest::newRow("phy80211") << "wlan1" << Type::wifi;
        QTest::newRow("wwan") << "wwan0" << Type::cellular;
        QTest::newRow("ppp") << "ppp0" << Type::cellular;
        QTest::newRow("loopback") << "lo" << Type::loopback;
        QTest::newRow("physical ethernet") << "enp0s31f6" << Type::wiredEthernet;
        QTest::newRow("bridge") << "br0" << Type::other;
        QTest::newRow("veth") << "veth1a2b" << Type::other;
        QTest::newRow("tun") << "tun0" << Type::other;
        QTest::newRow("docker0") << "docker0" << Type::other;
        QTest::newRow("missing") << "eth9" << Type::other;
        // From class/net this path leads to the devices folder, which does exist in the tree, and
        // the answer must still be other.
        QTest::newRow("walks out") << "../../devices" << Type::other;
    }

    void typeOf()
    {
        QFETCH(QString, name);
        QFETCH(Type, type);
        QCOMPARE(LinuxInterfaceClassifier(m_root.path()).typeOf(name), type);
    }
};

QTEST_GUILESS_MAIN(TestLinuxInterfaceClassifier)
#include "tst_LinuxInterfaceClassifier.moc"
