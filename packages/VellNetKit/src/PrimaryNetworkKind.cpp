/*
 * Maps each network kind to a raw name, which can be read back, and to a display name, both from
 * one table.
 */
#include "PrimaryNetworkKind.h"

#include <array>

namespace {

struct Names {
    PrimaryNetworkKind kind;
    const char *raw;
    const char *display;
};

// The rows must follow the order of the enum, since namesOf() uses the kind's value as the index
// without checking it.
constexpr std::array<Names, 5> names{{
    {PrimaryNetworkKind::wifi, "wifi", "Wi-Fi"},
    {PrimaryNetworkKind::cellular, "cellular", "Cellular"},
    {PrimaryNetworkKind::wiredEthernet, "wiredEthernet", "Ethernet"},
    {PrimaryNetworkKind::other, "other", "Other network"},
    {PrimaryNetworkKind::unavailable, "unavailable", "No network"},
}};

const Names &namesOf(PrimaryNetworkKind kind)
{
    return names[size_t(kind)];
}

} // namespace

QString rawValue(PrimaryNetworkKind kind)
{
    return QString::fromLatin1(namesOf(kind).raw);
}

std::optional<PrimaryNetworkKind> primaryNetworkKindFromRawValue(const QString &raw)
{
    for (const Names &n : names) {
        // The match is exact, including case: "WiFi" finds nothing.
        if (raw == QLatin1String(n.raw))
            return n.kind;
    }
    return std::nullopt;
}

QString displayName(PrimaryNetworkKind kind)
{
    return QString::fromLatin1(namesOf(kind).display);
}
