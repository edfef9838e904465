#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// The kind of network that carries the traffic.
enum class PrimaryNetworkKind { wifi, cellular, wiredEthernet, other, unavailable };

QString rawValue(PrimaryNetworkKind kind);
// Only an exact raw value gives a kind.
std::optional<PrimaryNetworkKind> primaryNetworkKindFromRawValue(const QString &raw);
// Written with the plain hyphen-minus, unlike the labels of LocalNetworkSnapshot.
QString displayName(PrimaryNetworkKind kind);

Q_DECLARE_METATYPE(PrimaryNetworkKind)
