/*
 * Describes the capture helper applications through one constant table, indexed by enum value. The
 * raw text, application name, bundle identifier and hot folder all derive from a helper's row, and
 * launching uses the identifier.
 */
#include "VellCaptureHelper.h"

#include "PlatformPaths.h"

#include <QDir>

namespace {

struct HelperText {
    const char *raw;
    const char *application;
    const char *folder;
};

// In the order of the cases.
constexpr HelperText helperTexts[] = {
    {"canon", "VellCanonCapture", "VellCanon"},
    {"nikon", "VellNikonCapture", "VellNikon"},
};

// The enum value is used as an unchecked index, so a new case needs a row at the same position.
const HelperText &textOf(VellCaptureHelper helper)
{
    return helperTexts[int(helper.value())];
}

} // namespace

QString VellCaptureHelper::rawValue() const
{
    return QString::fromLatin1(textOf(*this).raw);
}

std::optional<VellCaptureHelper> VellCaptureHelper::fromRawValue(const QString &raw)
{
    // A helper left out of allCases() cannot be found by its raw text.
    for (const VellCaptureHelper helper : allCases()) {
        if (helper.rawValue() == raw)
            return helper;
    }
    return std::nullopt;
}

QList<VellCaptureHelper> VellCaptureHelper::allCases()
{
    return {canon, nikon};
}

QString VellCaptureHelper::applicationName() const
{
    return QString::fromLatin1(textOf(*this).application);
}

QString VellCaptureHelper::bundleIdentifier() const
{
    return QStringLiteral("org.vell.") + applicationName();
}

QString VellCaptureHelper::hotFolderPath() const
{
    return QDir(PlatformPaths::sharedFolder()).filePath(QString::fromLatin1(textOf(*this).folder));
}

QFuture<AppLauncher::LaunchResult> VellCaptureHelper::launchIfNeeded(bool activates) const
{
    return AppLauncher::launchIfNeeded(bundleIdentifier(), activates, {});
}
