#include "BringForward.h"

#include <QGuiApplication>

void raiseShownWindow(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        window->raise();
    window->activateWindow();
}

QWidget *bringMainWindowForward(QPointer<QWidget> &window, const std::function<QWidget *()> &make)
{
    if (!window)
        window = make();
    if (!window)
        return nullptr;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    raiseShownWindow(window);
    return window;
}
