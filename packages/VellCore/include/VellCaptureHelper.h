#pragma once

#include "AppLauncher.h"

#include <QList>
#include <QString>

#include <optional>

// The two camera-capture applications of the product family and the folders in the shared folder
// where they and the uploader meet.
class VellCaptureHelper {
public:
    enum Case { canon, nikon };

    constexpr VellCaptureHelper(Case value) : m_case(value) {}
    constexpr Case value() const { return m_case; }

    QString rawValue() const; // "canon", "nikon"
    static std::optional<VellCaptureHelper> fromRawValue(const QString &raw);
    static QList<VellCaptureHelper> allCases();

    // "VellCanonCapture", "VellNikonCapture".
    QString applicationName() const;
    // The desktop-entry id: "org.vell.VellCanonCapture", "org.vell.VellNikonCapture".
    QString bundleIdentifier() const;
    // "<shared folder>/VellCanon", "<shared folder>/VellNikon"; nothing checks that it exists.
    QString hotFolderPath() const;

    QFuture<AppLauncher::LaunchResult> launchIfNeeded(bool activates) const;

    friend constexpr bool operator==(VellCaptureHelper a, VellCaptureHelper b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(VellCaptureHelper helper, size_t seed = 0) noexcept
{
    return ::qHash(int(helper.value()), seed);
}
