/*
 * Turns a snapshot into display text and a symbol name, with label delegating most wording to
 * LocalNetworkInfo::networkLabel.
 */
#include "LocalNetworkSnapshot.h"

#include "LocalNetworkInfo.h"

const LocalNetworkSnapshot &LocalNetworkSnapshot::empty()
{
    static const LocalNetworkSnapshot snapshot;
    return snapshot;
}

QString LocalNetworkSnapshot::label() const
{
    // Tested first, so networkLabel sees Wi-Fi only with a name and the authorization passed below
    // has no effect. Wi-Fi named Home gives its name; an empty name gives the Location hint.
    if (needsLocationForName())
        return QStringLiteral("Wi\u2011Fi (name needs Location)");
    return LocalNetworkInfo::networkLabel(*this, LocalNetworkInfo::LocationAuthorization::authorizedAlways);
}

QString LocalNetworkSnapshot::symbolName() const
{
    switch (primaryKind) {
    case PrimaryNetworkKind::wifi:
        return QStringLiteral("wifi");
    case PrimaryNetworkKind::cellular:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case PrimaryNetworkKind::wiredEthernet:
        return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PrimaryNetworkKind::other:
        return QStringLiteral("network");
    case PrimaryNetworkKind::unavailable:
        // Shares the fallback below with values outside the enumerators.
        break;
    }
    return QStringLiteral("wifi.slash");
}

bool LocalNetworkSnapshot::needsLocationForName() const
{
    return primaryKind == PrimaryNetworkKind::wifi && (!ssid || ssid->isEmpty());
}
