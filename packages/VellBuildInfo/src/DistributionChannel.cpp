/*
 * Works out how the running program was distributed and gives the texts that name each channel.
 * The names come from one constant table indexed by the channel's case number, so lookups in both
 * directions and the list of cases rely on its order. For detection, the process facts are first
 * gathered into an Environment, and detect then decides from that value alone, so it can be run
 * with made-up facts. The iOS decision works from a provisioning profile instead.
 */
#include "DistributionChannel.h"

#include "ProvisioningProfile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

struct CaseText {
    const char *raw;
    const char *logName;
    bool isPublic;
};

// In the order of the cases.
constexpr CaseText caseTexts[] = {
    {"appStore", "App Store", true},
    {"notarized", "Notarized", true},
    {"adHoc", "AdHoc", false},
    {"testFlight", "TestFlight", false},
    // A person reads this name: on Linux the IDE's name would be wrong, a developer build is what it is.
    {"xcode", "Developer build", false},
    {"simulator", "Simulator", false},
    {"unnotarized", "Unnotarized", false},
    {"unsigned", "Unsigned", false},
    {"enterprise", "Enterprise", false},
    {"debianPackage", "Debian package", true},
    {"appImage", "AppImage", true},
    {"flatpak", "Flatpak", true},
};

// The case number is used as the index without a range check, so a new case needs its row at the
// same position in caseTexts.
const CaseText &textOf(DistributionChannel channel)
{
    return caseTexts[int(channel.value())];
}

// Keeps unset apart from set but empty: an empty variable gives an engaged optional holding an
// empty string, and detect does the emptiness test.
std::optional<QString> variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace

DistributionChannel::Environment DistributionChannel::Environment::ofThisProcess()
{
    Environment environment;
    environment.appImage = variable("APPIMAGE");
    environment.flatpakId = variable("FLATPAK_ID");
    // applicationFilePath needs an application object, so before one exists the path comes from
    // resolving the /proc/self/exe link.
    environment.executablePath = QCoreApplication::instance()
                                     ? QCoreApplication::applicationFilePath()
                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return environment;
}

QString DistributionChannel::rawValue() const
{
    return QString::fromLatin1(textOf(*this).raw);
}

// Exact, case-sensitive match; the row index becomes the case, so "adHoc" in row 2 gives Case(2).
// Unknown text gives none.
std::optional<DistributionChannel> DistributionChannel::fromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(caseTexts)); ++i) {
        if (raw == QLatin1StringView(caseTexts[i].raw))
            return DistributionChannel(Case(i));
    }
    return std::nullopt;
}

QList<DistributionChannel> DistributionChannel::allCases()
{
    QList<DistributionChannel> cases;
    for (int i = 0; i < int(std::size(caseTexts)); ++i)
        cases.append(DistributionChannel(Case(i)));
    return cases;
}

QString DistributionChannel::logName() const
{
    return QString::fromUtf8(textOf(*this).logName);
}

bool DistributionChannel::isPublicRelease() const
{
    return textOf(*this).isPublic;
}

// The channel name for user-facing text, left out for public releases: AdHoc gives "AdHoc",
// Flatpak gives none.
std::optional<QString> DistributionChannel::word() const
{
    if (isPublicRelease())
        return std::nullopt;
    return logName();
}

DistributionChannel DistributionChannel::detect(const Environment &environment)
{
    // The packagers set these for the programs they run; an empty value is no packaging.
    if (environment.flatpakId && !environment.flatpakId->isEmpty())
        return Flatpak;
    // Both packager variables are asked before the path, so a program under /usr with APPIMAGE set
    // still counts as an AppImage.
    if (environment.appImage && !environment.appImage->isEmpty())
        return AppImage;
    // Matched at the start of the path and with the closing slash, so /opt/usr/bin/Vell does not
    // count.
    if (environment.executablePath.startsWith(QLatin1StringView("/usr/")))
        return DebianPackage;
    return Xcode;
}

DistributionChannel DistributionChannel::detect()
{
    return detect(Environment::ofThisProcess());
}

// Tests in the same order as ProvisioningProfile::kind, which has no TestFlight case. A profile
// for all devices is Enterprise even if it also lists devices, and beta reports matter only when
// the device list is empty.
DistributionChannel DistributionChannel::detectIOS(const std::optional<ProvisioningProfile> &profile)
{
    if (!profile)
        return AppStore;
    if (profile->provisionsAllDevices)
        return Enterprise;
    if (!profile->devices.isEmpty())
        return profile->getTaskAllow ? Xcode : AdHoc;
    if (profile->betaReportsActive)
        return TestFlight;
    return AppStore;
}
