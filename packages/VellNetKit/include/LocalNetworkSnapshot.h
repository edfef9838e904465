#pragma once

#include "PrimaryNetworkKind.h"

#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

// The machine's own side of the network at one moment: a plain value, equal field by field.
struct LocalNetworkSnapshot {
    std::optional<QString> ssid;
    std::optional<QString> bssid;
    std::optional<QString> interface;
    std::optional<QString> ipv4;
    std::optional<QString> ipv6;
    QMap<QString, QString> allIPv4;
    QMap<QString, QString> allIPv6;
    PrimaryNetworkKind primaryKind = PrimaryNetworkKind::unavailable;
    bool isExpensive = false;
    bool isConstrained = false;

    friend bool operator==(const LocalNetworkSnapshot &, const LocalNetworkSnapshot &) = default;

    // Every field at its default.
    static const LocalNetworkSnapshot &empty();

    QString label() const;
    QString symbolName() const;
    // Wi-Fi without a usable name.
    bool needsLocationForName() const;
};

Q_DECLARE_METATYPE(LocalNetworkSnapshot)
