#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Shows the main window in front: builds it anew with `make` when there is none (it is deleted
// when closed, so its per-window state starts afresh), restores it when minimised, then raises
// and activates it. Where the window system refuses the focus, the window is still shown and
// raised. Returns the window.
QWidget *bringMainWindowForward(QPointer<QWidget> &window, const std::function<QWidget *()> &make);

// Raises and activates a shown window; a hidden one is left alone. Where the window system puts
// no window on a screen (offscreen, minimal) it is only activated: nothing stands in front of it,
// and Qt would only warn that the platform cannot raise.
void raiseShownWindow(QWidget *window);

// Shows a window beside what the person is doing: mapped without taking the keyboard from the
// window that has it (on X11 with a user time of 0, which tells the window manager not to focus
// it), and neither raised nor activated afterwards. The next show is an ordinary one again.
void showWithoutActivating(QWidget *window);
