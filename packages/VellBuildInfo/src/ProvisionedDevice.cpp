/*
 * Derives a device's chip and class from the shape and prefix of its udid. The chain runs from
 * isModernFormat through chipPrefix to chip, which looks the prefix up in a shared table; the
 * class and the display name are built on that result. An identifier that fails at a step still
 * gets an answer, either the unknown class or a name telling which step failed.
 */
#include "ProvisionedDevice.h"

namespace {

// Rows are picked by the numeric value of DeviceClass, so the enum and classTexts must keep the
// same order.
struct ClassText {
    const char *raw;
    const char *label;
};

// In the order of the cases.
constexpr ClassText classTexts[] = {
    {"iPad", "iPad"},          {"iPhone", "iPhone"},        {"either", "iPhone/iPad"},
    {"iPadOrMac", "iPad/Mac"}, {"unknown", "Unclassified"},
};

// Eight prefix characters, a hyphen and sixteen more: 8 + 1 + 16 = 25.
constexpr qsizetype modernLength = 25;
constexpr qsizetype prefixLength = 8;

} // namespace

QString ProvisionedDevice::rawValue(DeviceClass deviceClass)
{
    return QString::fromLatin1(classTexts[int(deviceClass)].raw);
}

QString ProvisionedDevice::label(DeviceClass deviceClass)
{
    return QString::fromLatin1(classTexts[int(deviceClass)].label);
}

// Built on the first call and shared from then on; the initialisation of a function's static is
// thread-safe. A prefix may stand for chips used in more than one kind of device, hence the
// classes either and iPadOrMac.
const QHash<QString, ProvisionedDevice::Chip> &ProvisionedDevice::chipTable()
{
    static const QHash<QString, Chip> table = [] {
        using C = DeviceClass;
        QHash<QString, Chip> t;
        t.reserve(14);
        t.insert(QStringLiteral("00008015"), {QStringLiteral("A11"), C::iPhone});
        t.insert(QStringLiteral("00008020"), {QStringLiteral("A12"), C::either});
        t.insert(QStringLiteral("00008027"), {QStringLiteral("A12X/A12Z"), C::iPad});
        t.insert(QStringLiteral("00008030"), {QStringLiteral("A13"), C::either});
        t.insert(QStringLiteral("00008101"), {QStringLiteral("A14"), C::either});
        t.insert(QStringLiteral("00008103"), {QStringLiteral("M1"), C::iPadOrMac});
        t.insert(QStringLiteral("00008110"), {QStringLiteral("A15"), C::either});
        t.insert(QStringLiteral("00008112"), {QStringLiteral("M2"), C::iPadOrMac});
        t.insert(QStringLiteral("00008120"), {QStringLiteral("A16"), C::either});
        t.insert(QStringLiteral("00008130"), {QStringLiteral("A17 Pro"), C::either});
        t.insert(QStringLiteral("00008132"), {QStringLiteral("M3"), C::iPadOrMac});
        t.insert(QStringLiteral("00008140"), {QStringLiteral("A18 family"), C::iPhone});
        t.insert(QStringLiteral("00008150"), {QStringLiteral("A19 Pro"), C::iPhone});
        t.insert(QStringLiteral("00006034"), {QStringLiteral("M4"), C::iPadOrMac});
        return t;
    }();
    return table;
}

bool ProvisionedDevice::isModernFormat() const
{
    // The length is tested first, which keeps at() within the string for short or empty
    // identifiers. The other characters are not examined.
    return udid.size() == modernLength && udid.at(prefixLength) == u'-';
}

std::optional<QString> ProvisionedDevice::chipPrefix() const
{
    if (!isModernFormat())
        return std::nullopt;
    return udid.left(prefixLength);
}

std::optional<ProvisionedDevice::Chip> ProvisionedDevice::chip() const
{
    const std::optional<QString> prefix = chipPrefix();
    if (!prefix)
        return std::nullopt;
    const auto found = chipTable().constFind(prefix->toUpper());
    if (found == chipTable().constEnd())
        return std::nullopt;
    return *found;
}

// An old-format identifier and a modern one with an unlisted prefix both end up as unknown.
ProvisionedDevice::DeviceClass ProvisionedDevice::deviceClass() const
{
    const std::optional<Chip> found = chip();
    return found ? found->deviceClass : DeviceClass::unknown;
}

// Three outcomes: the chip's name for a listed prefix, "Unknown (00009999)" for a modern
// identifier with the unlisted prefix 00009999, and "Legacy UDID" for other shapes.
QString ProvisionedDevice::chipName() const
{
    if (const std::optional<Chip> found = chip())
        return found->name;
    if (const std::optional<QString> prefix = chipPrefix())
        return QStringLiteral("Unknown (") + *prefix + u')';
    return QStringLiteral("Legacy UDID");
}

// Returns just the last characters, without mask characters in front. A negative count gives an
// empty string, and a count above the length gives the whole udid.
QString ProvisionedDevice::maskedTail(int count) const
{
    return udid.right(qMax(0, count)).toUpper();
}
