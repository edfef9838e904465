// Provisioning profiles and photo sidecars are outside bytes: any input either reads or gives
// none, within the reader's limits.
#include "PropertyList.h"
#include "ProvisioningProfile.h"
#include "UnifiedPhotoInfo.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<ProvisioningProfile> profile = ProvisioningProfile::parse(bytes)) {
        (void)profile->kind();
        (void)profile->unclassifiedCount();
        for (const ProvisionedDevice &device : profile->devices)
            (void)device.chipName();
    }
    if (const std::optional<QVariantMap> sidecar = PropertyList::parseDictionary(bytes)) {
        (void)UnifiedPhotoInfo::compositeRowsFrom(UnifiedPhotoInfo::textEntries(*sidecar));
        (void)UnifiedPhotoInfo::colorRowsFrom(UnifiedPhotoInfo::textEntries(*sidecar));
    }
    return 0;
}
