/*
 * Offers the running program's login entry as free functions over AutostartEntry, with a name and
 * an explanation for its statuses. An entry object is built for each call and nothing is cached
 * here, so a status query asks anew. Statuses travel as plain int, which lets name and explanation
 * answer for values outside the four known ones.
 */
#include "LoginItem.h"

#include "FileManagerReveal.h"
#include "RunningProgram.h"

namespace LoginItem {

AutostartEntry entry()
{
    return AutostartEntry(RunningProgram::path());
}

int status()
{
    return int(entry().status());
}

bool isEnabled()
{
    return status() == enabled;
}

std::optional<AutostartEntry::Failure> registerItem()
{
    // An empty result means success; LoginItemPanel::perform tests it that way.
    return entry().registerEntry();
}

std::optional<AutostartEntry::Failure> unregisterItem()
{
    return entry().unregisterEntry();
}

void showAutostartFolder()
{
    FileManagerReveal::reveal(entryPath());
}

QString entryPath()
{
    return AutostartEntry::defaultPath();
}

QString programPath()
{
    return RunningProgram::path();
}

bool isInstalled()
{
    return isInstalled(DistributionChannel::Environment::ofThisProcess());
}

bool isInstalled(const DistributionChannel::Environment &environment)
{
    // Any channel other than Xcode counts as installed.
    return DistributionChannel::detect(environment) != DistributionChannel::Xcode;
}

QString name(int status)
{
    switch (status) {
    case notRegistered:
        return QStringLiteral(".notRegistered");
    case enabled:
        return QStringLiteral(".enabled");
    case requiresApproval:
        return QStringLiteral(".requiresApproval");
    case notFound:
        return QStringLiteral(".notFound");
    default:
        return QStringLiteral("unknown (%1)").arg(status);
    }
}

std::optional<QString> explanation(int status)
{
    switch (status) {
    case notRegistered:
        return QStringLiteral("Not registered. This is also where you land after unregister().");
    case enabled:
        return QStringLiteral("Will launch at login.");
    case requiresApproval:
        return QStringLiteral("Registered, but switched off by the user in system settings. register() cannot override "
                              "this — only the user can turn it back on.");
    case notFound:
        return QStringLiteral(
            "The system can't find the bundle it was registered for — usually a build that has moved, "
            "or been re-signed, since registering.");
    default:
        // No value, rather than an empty text, tells the panel to hide its explanation label.
        return std::nullopt;
    }
}

} // namespace LoginItem
