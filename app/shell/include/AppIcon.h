#pragma once

#include <QIcon>

// The program's own picture, the one its desktop entry names, for its windows: the title bar and
// the task list show it (_NET_WM_ICON on X11) whether the program is installed or run from its
// build folder, where no icon theme knows it.
namespace AppIcon {

// The scalable icon drawn at the sizes window managers ask for.
QIcon icon();
// The sizes icon() holds, in pixels.
QList<int> sizes();

} // namespace AppIcon
