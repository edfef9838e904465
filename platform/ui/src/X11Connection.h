#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace X11Connection {

// The X display connection Qt opened, or none when Qt draws elsewhere (Wayland, offscreen).
inline xcb_connection_t *ofQt()
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace X11Connection
