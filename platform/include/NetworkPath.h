#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The machine's current network path as the platform reports it: whether it leads anywhere, its
// interfaces in order of preference, and its cost flags.
struct NetworkPath {
    enum class InterfaceType { wifi, wiredEthernet, cellular, loopback, other };

    struct Interface {
        QString name;
        InterfaceType type = InterfaceType::other;
        friend bool operator==(const Interface &, const Interface &) = default;
    };

    bool satisfied = false;
    QList<Interface> interfaces;
    bool isExpensive = false;
    bool isConstrained = false;

    friend bool operator==(const NetworkPath &, const NetworkPath &) = default;
};

Q_DECLARE_METATYPE(NetworkPath)
