#pragma once

#include <QHash>
#include <QString>

#include <optional>

// One device identifier listed by a provisioning profile, classified by the chip family that the
// modern identifier form ("00008101-…", 25 characters) encodes in its first eight characters.
struct ProvisionedDevice {
    // Ordered by case order.
    enum class DeviceClass { iPad, iPhone, either, iPadOrMac, unknown };

    struct Chip {
        QString name;
        DeviceClass deviceClass = DeviceClass::unknown;
        bool operator==(const Chip &) const = default;
    };

    QString udid;

    static QString rawValue(DeviceClass deviceClass);
    // "iPad", "iPhone", "iPhone/iPad", "iPad/Mac", "Unclassified".
    static QString label(DeviceClass deviceClass);
    // The 14 known chip identifiers (upper case) and their chips; built once.
    static const QHash<QString, Chip> &chipTable();

    bool isModernFormat() const;
    // The first eight characters as written, for the modern form only.
    std::optional<QString> chipPrefix() const;
    std::optional<Chip> chip() const;
    DeviceClass deviceClass() const;
    // The chip's name, "Unknown (<prefix>)" for an unlisted chip, "Legacy UDID" otherwise.
    QString chipName() const;
    // The last count characters (all of a shorter identifier), upper-cased.
    QString maskedTail(int count) const;

    bool operator==(const ProvisionedDevice &) const = default;
};

inline size_t qHash(const ProvisionedDevice &device, size_t seed = 0) noexcept
{
    return qHash(device.udid, seed);
}
