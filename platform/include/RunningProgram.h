#pragma once

#include <QString>

// The file that starts this program again: "$APPIMAGE" when the program runs from an AppImage
// (the mounted image's path vanishes with the process, the image file stays), else the running
// executable. The login entry and the relauncher both start this path.
namespace RunningProgram {

QString path();

}
