/*
 * Reads the Wi-Fi identity and the metered state from NetworkManager over D-Bus without blocking,
 * and signals when the active access point or its Ssid changes. readIdentity starts two chains at
 * once: one asks for Metered, the other goes from GetDevices through DeviceType and
 * ActiveAccessPoint to the access point's properties. Their answers gather in one shared Read,
 * whose handler runs at most once, when no call is open or the deadline has passed.
 */
#include "NetworkManagerWiFiSource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr uint wifiDeviceType = 2;
// NM_METERED_YES and NM_METERED_GUESS_YES.
constexpr uint meteredYes = 1;
constexpr uint meteredGuessYes = 3;

// One read: its answers so far, and the guard that lets exactly one of the end and the deadline
// deliver. The callbacks that share it hold it; it holds none of them, so it is freed with the last.
struct Read {
    WiFiSource::Identity identity;
    bool finished = false;
    int open = 0;
    // Tells a caller that gave no context from one whose context has since been destroyed. The
    // pointer is null in both cases, but only the second must keep the handler from running.
    bool hasContext = false;
    QPointer<QObject> context;
    WiFiSource::IdentityHandler done;

    void finish()
    {
        if (finished)
            return;
        // Set before the handler runs, so that a late answer, the deadline or a handler that comes
        // back here finds the read closed.
        finished = true;
        // Whatever the handler holds goes with this call, not with the last outstanding answer.
        const WiFiSource::IdentityHandler handler = std::move(done);
        // A std::function that was moved from is in an unspecified state, so it is emptied
        // explicitly.
        done = nullptr;
        if (!hasContext || context)
            handler(identity);
    }
};

// Properties.Get answers with a D-Bus variant, which Qt delivers as a QDBusVariant inside the
// QVariant. This takes off that one layer and passes other values through.
QVariant unwrap(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

NetworkManagerWiFiSource::NetworkManagerWiFiSource(QDBusConnection bus, int timeoutMs, QObject *parent)
    : WiFiSource(parent)
    , m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
    if (m_bus.isConnected()) {
        // The empty path matches every object: devices and access points have paths of their own
        // that come and go. propertiesChanged then sorts the signals by interface.
        m_bus.connect(QString::fromLatin1(service), QString(), propertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void NetworkManagerWiFiSource::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                                 const QStringList &invalidated)
{
    // PropertiesChanged names a property either with its new value or, without one, as
    // invalidated. Both count as a change.
    const auto names = [&](const QString &name) { return changed.contains(name) || invalidated.contains(name); };
    if ((interface == wirelessInterface && names(QStringLiteral("ActiveAccessPoint"))) ||
        (interface == accessPointInterface && names(QStringLiteral("Ssid"))))
        Q_EMIT wifiChanged();
}

void NetworkManagerWiFiSource::readIdentity(QObject *context, IdentityHandler done)
{
    auto read = std::make_shared<Read>();
    read->hasContext = context != nullptr;
    read->context = context;
    read->done = std::move(done);
    // Without a bus the handler still gets its call, with an identity that holds no answers. It
    // goes through the event loop, so that the handler never runs inside readIdentity itself.
    if (!m_bus.isConnected()) {
        QTimer::singleShot(0, this, [read] { read->finish(); });
        return;
    }
    // The whole read ends at the deadline, whatever is still outstanding.
    QTimer::singleShot(m_timeoutMs, Qt::PreciseTimer, this, [read] {
        // A read that runs out of time reports no partial result: an SSID that came without the
        // metered answer is dropped as well. If the read has already finished, the handler has had
        // its identity and this changes nothing for it.
        read->identity = WiFiSource::Identity();
        read->finish();
    });

    // Each call counts as open until its answer is handled; the read ends when none is open.
    auto call =
        std::make_shared<std::function<void(const QString &, const QString &, const QString &, const QVariantList &,
                                            std::function<void(const QDBusMessage &)>)>>();
    *call = [this, read](const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments, std::function<void(const QDBusMessage &)> handle) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(service), path, interface, method);
        message.setArguments(arguments);
        ++read->open;
        // The watcher is a child of this object, and the timers are tied to it too: if the source
        // is destroyed first, the handler is not called.
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [read, watcher, handle] {
            watcher->deleteLater();
            // Past the deadline the answer is dropped, so its handler starts no further calls.
            if (read->finished)
                return;
            const QDBusMessage reply = watcher->reply();
            // An error skips the handler but is still counted off below, so one failing device
            // ends its own chain without holding up the read.
            if (reply.type() == QDBusMessage::ReplyMessage)
                handle(reply);
            // Counted off only after handle, which may have sent follow-up calls. With GetDevices
            // alone open the count is 1; its handler asks two devices, which makes 3, and this
            // leaves 2. Counting off first would reach 0 and end the read before the devices had
            // answered.
            if (--read->open == 0)
                read->finish();
        });
    };
    // The call function is held by shared pointer because follow-up calls are made from answers
    // that arrive after readIdentity has returned.
    const auto getProperty = [call](const QString &path, const QString &interface, const QString &name,
                                    std::function<void(const QVariant &)> handle) {
        (*call)(path, propertiesInterface, QStringLiteral("Get"), {interface, name},
                [handle](const QDBusMessage &reply) {
                    if (!reply.arguments().isEmpty())
                        handle(unwrap(reply.arguments().first()));
                });
    };

    getProperty(managerPath, managerInterface, QStringLiteral("Metered"), [read](const QVariant &value) {
        // A value that is not a number reads as 0 and so counts as not metered.
        const uint metered = value.toUInt();
        read->identity.metered = metered == meteredYes || metered == meteredGuessYes;
    });
    (*call)(managerPath, managerInterface, QStringLiteral("GetDevices"), {},
            [read, call, getProperty](const QDBusMessage &reply) {
                if (reply.arguments().isEmpty())
                    return;
                QList<QDBusObjectPath> devices;
                reply.arguments().first().value<QDBusArgument>() >> devices;
                // The first Wi-Fi device (in NetworkManager's order) with an active access point.
                auto taken = std::make_shared<bool>(false);
                // The devices are asked in parallel, and their chains share the one flag.
                for (const QDBusObjectPath &device : devices) {
                    const QString path = device.path();
                    getProperty(
                        path, deviceInterface, QStringLiteral("DeviceType"),
                        [read, call, getProperty, path, taken](const QVariant &type) {
                            if (type.toUInt() != wifiDeviceType)
                                return;
                            getProperty(
                                path, wirelessInterface, QStringLiteral("ActiveAccessPoint"),
                                [read, call, taken](const QVariant &ap) {
                                    // NetworkManager gives the path "/" for a device without an
                                    // active access point. The flag is set before GetAll is sent,
                                    // so if that call fails, no other device is tried and the
                                    // identity stays without a network.
                                    const QString apPath = ap.value<QDBusObjectPath>().path();
                                    if (apPath.isEmpty() || apPath == QLatin1String("/") || *taken)
                                        return;
                                    *taken = true;
                                    (*call)(apPath, propertiesInterface, QStringLiteral("GetAll"),
                                            {accessPointInterface}, [read](const QDBusMessage &reply) {
                                                if (reply.arguments().isEmpty())
                                                    return;
                                                QVariantMap properties;
                                                reply.arguments().first().value<QDBusArgument>() >> properties;
                                                // An SSID is raw bytes and need not be UTF-8; bytes
                                                // that do not decode become replacement characters.
                                                const QByteArray ssid =
                                                    unwrap(properties.value(QStringLiteral("Ssid"))).toByteArray();
                                                const QString bssid =
                                                    unwrap(properties.value(QStringLiteral("HwAddress"))).toString();
                                                // An empty or missing property leaves its field as
                                                // it started.
                                                if (!ssid.isEmpty())
                                                    read->identity.ssid = QString::fromUtf8(ssid);
                                                if (!bssid.isEmpty())
                                                    read->identity.bssid = bssid;
                                            });
                                });
                        });
                }
            });
}
