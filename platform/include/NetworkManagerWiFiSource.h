#pragma once

#include "WiFiSource.h"

#include <QDBusConnection>

// The Wi-Fi name from NetworkManager over D-Bus (the system bus unless another is given): SSID
// and BSSID of the Wi-Fi device's active access point, and the metered state. Only asynchronous
// calls, the whole read bounded by timeoutMs; no bus or no NetworkManager gives no name and no
// error. Property changes of the active access point or its SSID are announced as wifiChanged.
class NetworkManagerWiFiSource : public WiFiSource {
    Q_OBJECT
public:
    explicit NetworkManagerWiFiSource(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 1000,
                                      QObject *parent = nullptr);

    void readIdentity(QObject *context, IdentityHandler done) override;

    static constexpr const char *service = "org.freedesktop.NetworkManager";

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};
