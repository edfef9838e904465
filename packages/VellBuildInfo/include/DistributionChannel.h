#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

struct ProvisioningProfile;

// How this copy of the program was delivered; a label for display only, nothing behaves
// differently by channel. The first nine cases are those the program knows from its other
// platform and are kept so that stored raw values stay readable; Linux detection yields the
// developer build ("xcode") and the three Linux packagings.
class DistributionChannel {
public:
    enum Case {
        AppStore,
        Notarized,
        AdHoc,
        TestFlight,
        Xcode,
        Simulator,
        Unnotarized,
        Unsigned,
        Enterprise,
        DebianPackage,
        AppImage,
        Flatpak,
    };

    // What detection looks at, so tests can hand in any environment.
    struct Environment {
        std::optional<QString> appImage;  // $APPIMAGE
        std::optional<QString> flatpakId; // $FLATPAK_ID
        QString executablePath;

        static Environment ofThisProcess();
    };

    constexpr DistributionChannel(Case value = Unsigned) : m_case(value) {}
    constexpr Case value() const { return m_case; }

    QString rawValue() const;
    static std::optional<DistributionChannel> fromRawValue(const QString &raw);
    static QList<DistributionChannel> allCases();

    QString logName() const;
    bool isPublicRelease() const;
    // No value for public releases, the display name otherwise: short texts show a channel
    // only when it is worth a reader's attention.
    std::optional<QString> word() const;

    static DistributionChannel detect(const Environment &environment);
    static DistributionChannel detect();
    // The channel a provisioning profile implies (none: App Store); one of the first nine cases.
    static DistributionChannel detectIOS(const std::optional<ProvisioningProfile> &profile);

    friend constexpr bool operator==(DistributionChannel a, DistributionChannel b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(DistributionChannel channel, size_t seed = 0) noexcept
{
    return ::qHash(int(channel.value()), seed);
}

Q_DECLARE_METATYPE(DistributionChannel)
