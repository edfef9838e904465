#pragma once

#include "ProvisionedDevice.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A provisioning profile read for display only: the property list is cut out of the signed
// container without looking at the signature, and nothing is verified or run. Profiles are
// outside bytes, so the property-list reader's limits apply (4 MiB, 64 levels, no entities).
struct ProvisioningProfile {
    enum class Kind { adHoc, development, appStore, enterprise };

    QString name;
    std::optional<QString> teamName;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> expirationDate;
    QList<ProvisionedDevice> devices;
    bool getTaskAllow = false;
    bool provisionsAllDevices = false;
    bool betaReportsActive = false;

    static QString rawValue(Kind kind);

    // From the bytes of a profile file: the text from the first "<?xml" to the first "</plist>"
    // after it. None for bytes without both markers or a property list that does not read.
    static std::optional<ProvisioningProfile> parse(QByteArrayView data);
    // From an already read dictionary; none when "Name" is missing or not text.
    static std::optional<ProvisioningProfile> fromPlist(const QVariantMap &plist);
    // The profile of a program folder: "embedded.mobileprovision", then
    // "Contents/embedded.provisionprofile" inside it; the first that reads wins.
    static std::optional<ProvisioningProfile> loadEmbedded(const QString &folder);
    // The profile beside the running executable, read once per process (normally none).
    static const std::optional<ProvisioningProfile> &embedded();

    Kind kind() const;
    bool isAdHoc() const;
    // Whole calendar days from the given moment's local date to the expiry's local date; none
    // without an expiry. Dates, not seconds, so a daylight-saving change cannot shift the count.
    std::optional<int> daysUntilExpiry(const QDateTime &from) const;
    int iPadCount() const;
    int iPhoneCount() const;
    // Every device that is neither counted as iPad nor as iPhone.
    int unclassifiedCount() const;

    bool operator==(const ProvisioningProfile &) const = default;
};
