#pragma once

#include "AutostartEntry.h"
#include "DistributionChannel.h"

#include <QString>

#include <optional>

// Starting the program at login, for settings screens: the running program's autostart entry
// (AutostartEntry) with its status, the changes, the way to its folder, and the names and
// explanations the views show. Nothing here stores anything: every status is read from disk.
// Main thread only.
namespace LoginItem {

// The status values; any other number is shown by number.
enum StatusValue : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The running program's entry (the program is "$APPIMAGE" when set).
AutostartEntry entry();
int status();
bool isEnabled();
std::optional<AutostartEntry::Failure> registerItem();
std::optional<AutostartEntry::Failure> unregisterItem();
// Shows the entry in the file manager (its folder, or the nearest one that exists).
void showAutostartFolder();

// Where the entry lies, and the program it starts.
QString entryPath();
QString programPath();
// True unless this copy is a developer build: an installed package keeps its path, a build
// tree may move and leave the entry pointing at nothing.
bool isInstalled();
bool isInstalled(const DistributionChannel::Environment &environment);

// ".notRegistered", ".enabled", ".requiresApproval", ".notFound", else "unknown (n)".
QString name(int status);
// The sentence that explains a status; none for unknown values.
std::optional<QString> explanation(int status);

} // namespace LoginItem
