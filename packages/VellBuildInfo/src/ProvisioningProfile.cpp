/*
 * Reads a provisioning profile and answers what kind it is, when it expires and which devices it
 * covers. parse cuts the XML property list out of the surrounding bytes, and fromPlist copies the
 * wanted entries into plain fields, which the later questions work from. embedded() finds the
 * running program's own profile once and keeps the outcome for the life of the process, even when
 * there is none.
 */
#include "ProvisioningProfile.h"

#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum.
constexpr const char *kindTexts[] = {"adHoc", "development", "appStore", "enterprise"};

// A property-list number or boolean; anything else (or nothing) is false.
bool flag(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        return false;
    }
}

std::optional<QDateTime> dateValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

// One entry that is not a string empties the whole list, and kind() then sees a profile without
// devices.
QList<ProvisionedDevice> devicesOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QList<ProvisionedDevice> devices;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        devices.append(ProvisionedDevice{item.toString()});
    }
    return devices;
}

int countOf(const QList<ProvisionedDevice> &devices, ProvisionedDevice::DeviceClass deviceClass)
{
    return int(std::count_if(devices.cbegin(), devices.cend(),
                             [&](const ProvisionedDevice &d) { return d.deviceClass() == deviceClass; }));
}

} // namespace

QString ProvisioningProfile::rawValue(Kind kind)
{
    return QString::fromLatin1(kindTexts[int(kind)]);
}

// A profile file wraps its property list in a binary signed container, with the XML readable
// inside. The search takes the first "<?xml" and the first closing plist tag after it.
std::optional<ProvisioningProfile> ProvisioningProfile::parse(QByteArrayView data)
{
    if (data.size() > PropertyList::maximumBytes)
        return std::nullopt;
    const qsizetype start = data.indexOf(QByteArrayView("<?xml"));
    if (start < 0)
        return std::nullopt;
    constexpr QByteArrayView endMarker("</plist>");
    const qsizetype end = data.indexOf(endMarker, start);
    if (end < 0)
        return std::nullopt;
    // The end marker's 8 bytes belong to the slice: with start 60 and end 1060 the length is 1060
    // + 8 - 60 = 1008.
    const std::optional<QVariantMap> plist =
        PropertyList::parseDictionary(data.sliced(start, end + endMarker.size() - start));
    if (!plist)
        return std::nullopt;
    return fromPlist(*plist);
}

// Only a string Name is required. Other entries that are absent or of the wrong type leave their
// field empty or false and do not refuse the profile.
std::optional<ProvisioningProfile> ProvisioningProfile::fromPlist(const QVariantMap &plist)
{
    const QVariant name = plist.value(QStringLiteral("Name"));
    if (name.typeId() != QMetaType::QString)
        return std::nullopt;
    // Entitlements that are not a dictionary become an empty map, so both flags read from it are
    // false. ProvisionsAllDevices is read from the top level instead.
    const QVariant entitlementsValue = plist.value(QStringLiteral("Entitlements"));
    const QVariantMap entitlements =
        entitlementsValue.typeId() == QMetaType::QVariantMap ? entitlementsValue.toMap() : QVariantMap();

    ProvisioningProfile profile;
    profile.name = name.toString();
    const QVariant team = plist.value(QStringLiteral("TeamName"));
    if (team.typeId() == QMetaType::QString)
        profile.teamName = team.toString();
    profile.creationDate = dateValue(plist, QStringLiteral("CreationDate"));
    profile.expirationDate = dateValue(plist, QStringLiteral("ExpirationDate"));
    profile.devices = devicesOf(plist.value(QStringLiteral("ProvisionedDevices")));
    profile.getTaskAllow = flag(entitlements, QStringLiteral("get-task-allow"));
    profile.provisionsAllDevices = flag(plist, QStringLiteral("ProvisionsAllDevices"));
    profile.betaReportsActive = flag(entitlements, QStringLiteral("beta-reports-active"));
    return profile;
}

// Tries the iOS bundle layout, then the macOS one. A file that cannot be opened, is too large or
// does not parse is passed over, so the second place still gets its turn.
std::optional<ProvisioningProfile> ProvisioningProfile::loadEmbedded(const QString &folder)
{
    const QDir dir(folder);
    for (const char *candidate : {"embedded.mobileprovision", "Contents/embedded.provisionprofile"}) {
        QFile file(dir.filePath(QString::fromLatin1(candidate)));
        if (!file.open(QIODevice::ReadOnly) || file.size() > PropertyList::maximumBytes)
            continue;
        // The extra byte lets parse notice, and refuse, a file that grew past the limit after the
        // size check.
        if (std::optional<ProvisioningProfile> profile = parse(file.read(PropertyList::maximumBytes + 1)))
            return profile;
    }
    return std::nullopt;
}

const std::optional<ProvisioningProfile> &ProvisioningProfile::embedded()
{
    // Runs on the first call only; a profile added or replaced later is not seen until the program
    // restarts.
    static const std::optional<ProvisioningProfile> profile = [] {
        const QString executable = QCoreApplication::instance()
                                       ? QCoreApplication::applicationDirPath()
                                       : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        return loadEmbedded(executable);
    }();
    return profile;
}

// The order decides: a profile for all devices is enterprise whatever its device list says, and
// getTaskAllow matters only when devices are listed.
ProvisioningProfile::Kind ProvisioningProfile::kind() const
{
    if (provisionsAllDevices)
        return Kind::enterprise;
    if (!devices.isEmpty())
        return getTaskAllow ? Kind::development : Kind::adHoc;
    return Kind::appStore;
}

bool ProvisioningProfile::isAdHoc() const
{
    return kind() == Kind::adHoc;
}

// Counts calendar days in local time, not spans of 24 hours: from 23:00 on one day to an expiry at
// 01:00 on the next gives 1. The same day gives 0, and a past expiry gives a negative number.
std::optional<int> ProvisioningProfile::daysUntilExpiry(const QDateTime &from) const
{
    if (!expirationDate)
        return std::nullopt;
    return int(from.toLocalTime().date().daysTo(expirationDate->toLocalTime().date()));
}

int ProvisioningProfile::iPadCount() const
{
    return countOf(devices, ProvisionedDevice::DeviceClass::iPad);
}

int ProvisioningProfile::iPhoneCount() const
{
    return countOf(devices, ProvisionedDevice::DeviceClass::iPhone);
}

// The remainder after the two definite classes, so it includes either and iPadOrMac as well as
// unknown. Prefixes 00008027 (iPad), 00008015 (iPhone) and 00008030 (either) give 3 - 1 - 1 = 1.
int ProvisioningProfile::unclassifiedCount() const
{
    return int(devices.size()) - iPadCount() - iPhoneCount();
}
