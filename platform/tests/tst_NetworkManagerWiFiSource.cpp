/*
 * Runs NetworkManagerWiFiSource against an imitation of the NetworkManager service on a private
 * D-Bus daemon. initTestCase() starts the daemon and keeps its address, and connect() opens named
 * connections to it. A test registers the imitation on one connection and gives the source
 * another, so calls and signals really cross the bus. read() turns the asynchronous answer into a
 * return value and checks how it was delivered. Tests that register the service must take it off
 * again, because noService() relies on its absence.
 */
#include "TestPrerequisite.h"
#include "NetworkManagerWiFiSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using OptString = std::optional<QString>;

namespace {

const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

// A stand-in NetworkManager: one wired and one Wi-Fi device, the Wi-Fi one on an access point
// whose name the test sets; or, when silent, a service that never answers.
class StandInNetworkManager : public QDBusVirtualObject {
public:
    // Raw bytes, not a QString, so that a test can send a name that is not valid UTF-8.
    QByteArray ssid = "Home";
    // The path "/" stands for no active access point.
    QString activePoint = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/1");
    // nameAndEvents() expects 3 to read as metered and 4 as not metered.
    uint metered = 4;
    bool silent = false;
    // The connection the object is registered on; switchAccessPoint() sends its signal from here.
    QDBusConnection bus;

    explicit StandInNetworkManager(QDBusConnection connection) : bus(std::move(connection)) {}

    QString introspect(const QString &) const override { return QString(); }

    // Receives the calls for the whole registered subtree and picks the answer by member name,
    // without looking at the interface. Returning true tells Qt the call is dealt with; false lets
    // Qt answer with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Claiming the call without replying leaves the caller waiting. Returning false would send
        // an error at once, which is not silence.
        if (silent)
            return true;
        const QString member = message.member();
        const QString path = message.path();
        const QVariantList args = message.arguments();
        if (member == QLatin1String("GetDevices")) {
            // The two devices are told apart by the last character of their path: DeviceType gives
            // 2 for the path ending in '2' and 1 for the other.
            const QList<QDBusObjectPath> devices{QDBusObjectPath("/org/freedesktop/NetworkManager/Devices/1"),
                                                 QDBusObjectPath("/org/freedesktop/NetworkManager/Devices/2")};
            return connection.send(message.createReply(QVariant::fromValue(devices)));
        }
        if (member == QLatin1String("Get")) {
            // The arguments of Get are the interface and then the property name, hence index 1.
            const QString name = args.value(1).toString();
            QVariant value;
            if (name == QLatin1String("Metered"))
                value = metered;
            else if (name == QLatin1String("DeviceType"))
                value = path.endsWith(QLatin1Char('2')) ? 2u : 1u;
            else if (name == QLatin1String("ActiveAccessPoint"))
                value = QVariant::fromValue(QDBusObjectPath(activePoint));
            // The D-Bus Get method returns a variant, so the value is wrapped in QDBusVariant; a
            // bare value would give the reply another signature.
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        if (member == QLatin1String("GetAll")) {
            // The path is not looked at, so every access point reports the current ssid and the
            // same hardware address.
            QVariantMap properties{{QStringLiteral("Ssid"), ssid},
                                   {QStringLiteral("HwAddress"), QStringLiteral("AA:BB:CC:DD:EE:FF")}};
            return connection.send(message.createReply(QVariant::fromValue(properties)));
        }
        return false;
    }

    // Both values change before the signal goes out, so a read started by the signal already gets
    // the new access point.
    void switchAccessPoint(const QString &point, const QByteArray &name)
    {
        activePoint = point;
        ssid = name;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager/Devices/2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface, the changed values and the names of invalidated
        // properties, here none.
        signal << wirelessInterface
               << QVariantMap{{QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(point))}}
               << QStringList();
        bus.send(signal);
    }
};

} // namespace

class TestNetworkManagerWiFiSource : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    // Filled once from the daemon's first output line.
    QString m_address;

    // Waits in the event loop, which also serves the imitation, as that lives in this same thread;
    // a blocking wait would keep it from answering. Failures end in qFatal() because QVERIFY
    // returns without a value and can't be used in a function that returns one.
    WiFiSource::Identity read(WiFiSource &source, qint64 *ms = nullptr)
    {
        // Empty until the handler runs, which keeps "no answer yet" apart from an answer without a
        // name.
        std::optional<WiFiSource::Identity> identity;
        int calls = 0;
        QElapsedTimer clock;
        clock.start();
        // Stands for whatever the caller's handler holds: it must be let go once the answer is in.
        auto held = std::make_shared<int>(0);
        // Watches the handler's lifetime without prolonging it.
        const std::weak_ptr<int> heldByRead = held;
        source.readIdentity(this, [&, held](const WiFiSource::Identity &i) {
            ++calls;
            identity = i;
        });
        // From here on only the handler's own copy keeps the int alive, so the weak pointer
        // expires when the source lets the handler go.
        held.reset();
        // The handler must run later from the event loop, never within the call, so callers need
        // not expect re-entry.
        if (identity)
            qFatal("answered inside readIdentity()");
        if (!QTest::qWaitFor([&] { return identity.has_value(); }, 10000))
            qFatal("no answer");
        if (ms)
            *ms = clock.elapsed();
        // A little more event loop gives a wrong second answer time to show; the elapsed time is
        // taken before it.
        QTest::qWait(20);
        if (calls != 1)
            qFatal("%d answers", calls);
        if (!heldByRead.expired())
            qFatal("the read still holds its handler after answering");
        return *identity;
    }

    // Each use needs a name of its own, since Qt hands back the existing connection for a name
    // already open. This also hides QObject::connect within the class.
    QDBusConnection connect(const QString &name) { return QDBusConnection::connectToBus(m_address, name); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            VELL_CANNOT_RUN("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
        // A private bus of the test's own, never the machine's system bus.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:tmpdir=/tmp")});
        // With --nofork the daemon stays our child, so cleanupTestCase() can end it. It prints its
        // address to descriptor 1, and that output is the sign that it is up.
        QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    // The name arrives asynchronously; a change of access point is announced.
    void nameAndEvents()
    {
        QDBusConnection serviceBus = connect(QStringLiteral("service-a"));
        QVERIFY(serviceBus.isConnected());
        StandInNetworkManager manager(serviceBus);
        manager.metered = 3;
        // SubPath passes calls for the paths below this one to the same object, so devices and
        // access points need no objects of their own.
        QVERIFY(
            serviceBus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &manager, QDBusConnection::SubPath));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.NetworkManager")));

        NetworkManagerWiFiSource source(connect(QStringLiteral("client-a")), 2000);
        WiFiSource::Identity identity = read(source);
        QCOMPARE(identity.ssid, OptString("Home"));
        QCOMPARE(identity.bssid, OptString("AA:BB:CC:DD:EE:FF"));
        QVERIFY(identity.metered);

        QSignalSpy changes(&source, &WiFiSource::wifiChanged);
        // Changed without a signal of its own: the next read has to ask again and not reuse the
        // earlier 3.
        manager.metered = 4;
        // The bytes c3 a9 are UTF-8 for é, while ff is valid nowhere in UTF-8 and must come out as
        // U+FFFD without losing the rest.
        manager.switchAccessPoint(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/2"), "Caf\xc3\xa9\xff");
        QVERIFY(changes.wait(5000));
        identity = read(source);
        QCOMPARE(identity.ssid, OptString(QStringLiteral("Caf\u00e9\ufffd")));
        QVERIFY(!identity.metered);

        // No active access point: no name.
        manager.switchAccessPoint(QStringLiteral("/"), QByteArray());
        // There is no wait for wifiChanged here: the read must give the present state whether or
        // not the signal has been handled.
        identity = read(source);
        QVERIFY(!identity.ssid && !identity.bssid);

        // The named connection outlives this function but manager does not, so both registrations
        // are taken back here. The next test also needs the service name to be free.
        serviceBus.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
        serviceBus.unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
    }

    // No service, or no bus at all: no name, no error.
    void noService()
    {
        NetworkManagerWiFiSource source(connect(QStringLiteral("client-b")), 2000);
        QCOMPARE(read(source), WiFiSource::Identity());
        // No connection was opened under this name, so the source gets a handle that is not
        // connected.
        NetworkManagerWiFiSource unconnected(QDBusConnection(QStringLiteral("no such connection")), 2000);
        QCOMPARE(read(unconnected), WiFiSource::Identity());
    }

    // A service that never answers holds a read no longer than the bound.
    void silentService()
    {
        QDBusConnection serviceBus = connect(QStringLiteral("service-c"));
        StandInNetworkManager manager(serviceBus);
        manager.silent = true;
        QVERIFY(
            serviceBus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &manager, QDBusConnection::SubPath));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        // The bound is 300 ms here, against 2000 ms elsewhere, to keep the wait short.
        NetworkManagerWiFiSource source(connect(QStringLiteral("client-c")), 300);
        qint64 ms = 0;
        // An error reply would give the same empty identity, so the time is checked too: it shows
        // that the silence was waited out.
        QCOMPARE(read(source, &ms), WiFiSource::Identity());
        // The calls' own timeouts may end it a little before the deadline timer.
        QVERIFY2(ms >= 200 && ms < 1500, QByteArray::number(ms));
        serviceBus.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
        serviceBus.unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerWiFiSource)
#include "tst_NetworkManagerWiFiSource.moc"
