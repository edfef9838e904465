#include "BringForward.h"

QWidget *bringMainWindowForward(QPointer<QWidget> &window, const std::function<QWidget *()> &make)
{
    if (!window)
        window = make();
    if (!window)
        return nullptr;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
