#pragma once

#include "LocalNetworkSnapshot.h"
#include "NetworkPath.h"

#include "NetworkPathSource.h"
#include "WiFiSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

// Keeps the current LocalNetworkSnapshot and rebuilds it on every path report and refresh.
// Main thread only.
//
// Linux has no location permission guarding the Wi-Fi name, so the permission is always granted:
// there is no prompt, no waiting request and no change callback to follow.
class LocalNetworkInfo : public QObject {
    Q_OBJECT
public:
    enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

    // The interface addresses of the machine, as getifaddrs lists them.
    struct Addresses {
        QMap<QString, QString> allIPv4;
        QMap<QString, QString> allIPv6;
    };
    using AddressReader = std::function<Addresses()>;
    using SnapshotHandler = std::function<void(const LocalNetworkSnapshot &)>;

    // The sources stay the caller's; without a Wi-Fi source there is never a name.
    LocalNetworkInfo(NetworkPathSource *pathSource, WiFiSource *wifiSource,
                     AddressReader addresses = &LocalNetworkInfo::interfaceAddresses, QObject *parent = nullptr);

    // The process-wide instance on route netlink and NetworkManager on the system bus; never released.
    static LocalNetworkInfo &shared();

    const LocalNetworkSnapshot &snapshot() const { return m_snapshot; }
    LocationAuthorization locationAuth() const { return LocationAuthorization::authorizedAlways; }
    bool hasWiFiAccess() const { return true; }
    bool canRequestWiFiAccess() const { return false; }
    WiFiSource *wifiSource() const { return m_wifi; }
    NetworkPathSource *pathSource() const { return m_path; }

    // Builds and publishes a new snapshot; done (optional) gets it exactly once, later, on the
    // main thread, unless context is gone.
    void refresh(QObject *context = nullptr, SnapshotHandler done = {});

    QString networkLabel() const { return networkLabel(m_snapshot, locationAuth()); }
    static QString networkLabel(const LocalNetworkSnapshot &snapshot, LocationAuthorization auth);
    static QString authorizationName(LocationAuthorization auth);

    static PrimaryNetworkKind primaryKind(const NetworkPath &path);
    static Addresses interfaceAddresses();
    // The lowest-metric default-route device with an IPv4 address; without one, names decide.
    static std::optional<QString> chooseInterface(const QMap<QString, QString> &allIPv4,
                                                  const QStringList &routeDevices);

Q_SIGNALS:
    // Every publish, also of an equal snapshot.
    void snapshotChanged(const LocalNetworkSnapshot &snapshot);

private:
    void pathDidUpdate(const NetworkPath &path);
    void publish(const LocalNetworkSnapshot &snapshot);

    LocalNetworkSnapshot m_snapshot;
    QPointer<NetworkPathSource> m_path;
    QPointer<WiFiSource> m_wifi;
    AddressReader m_addresses;
};
