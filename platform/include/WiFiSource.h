#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Where the Wi-Fi network's name comes from. Lives on the main thread; the Linux source asks
// NetworkManager, tests hand in names of their own.
class WiFiSource : public QObject {
    Q_OBJECT
public:
    struct Identity {
        std::optional<QString> ssid;
        std::optional<QString> bssid;
        // The connection is metered (or guessed to be), so the path counts as expensive.
        bool metered = false;
        friend bool operator==(const Identity &, const Identity &) = default;
    };
    using IdentityHandler = std::function<void(const Identity &)>;

    using QObject::QObject;

    // Returns at once; done runs exactly once, later, on the main thread, unless context is gone.
    virtual void readIdentity(QObject *context, IdentityHandler done) = 0;

Q_SIGNALS:
    // The Wi-Fi association or its network name changed.
    void wifiChanged();
};
