#include "BringForward.h"

#include <QGuiApplication>
#include <QWindow>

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

void showWithoutActivating(QWidget *window)
{
    if (!window)
        return;
    // Qt hands the attribute to the window system only when it makes the native window; a window
    // made before (its taskbar entry is set on it as it is built) is told through the property
    // that the platform reads as it maps the window.
    static const char property[] = "_q_showWithoutActivating";
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (QWindow *handle = window->windowHandle())
        handle->setProperty(property, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow *handle = window->windowHandle())
        handle->setProperty(property, QVariant());
}
