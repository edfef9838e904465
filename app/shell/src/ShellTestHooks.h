#pragma once

#include "CloseOrQuit.h"

#include <QWidget>

#include <functional>
#include <optional>

// What the shell's tests use to stand in for a person or a desktop. Not part of the shell's
// interface: the program never calls these.
namespace ShellTestHooks {

// Lets the next LaunchAnnouncement::handle() act again.
void resetLaunchAnnouncement();
// A desktop with (true) or without (false) a tray; none asks the desktop again.
void setTrayAvailable(std::optional<bool> available);
// Answers the close-or-quit dialog instead of a person (reset with an empty function).
void setCloseOrQuitAnswer(std::function<CloseOrQuit::Choice(QWidget *dialog)> answer);

} // namespace ShellTestHooks
