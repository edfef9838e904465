#pragma once

#include <QColor>

#include <optional>

// How a host restyles the log viewer; every field absent means the viewer's default.
struct LogViewerStyle {
    enum class ColorScheme { Light, Dark };

    std::optional<QColor> background;       // default: the palette's text background
    std::optional<ColorScheme> colorScheme; // forces the light or dark palette on the viewer only
    std::optional<QColor> tint;             // the controls' accent
    std::optional<QColor> errorColor;       // error lines (the chips keep their own colours)
    std::optional<QColor> infoColor;
    std::optional<QColor> debugColor;

    // The defaults are the desktop's red, blue and gray, a shade lighter on a dark palette so
    // they stay readable there.
    static QColor systemRed(bool dark = false) { return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30); }
    static QColor systemBlue(bool dark = false) { return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff); }
    static QColor systemGray(bool dark = false) { return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93); }

    QColor resolvedError(bool dark = false) const { return errorColor.value_or(systemRed(dark)); }
    QColor resolvedInfo(bool dark = false) const { return infoColor.value_or(systemBlue(dark)); }
    QColor resolvedDebug(bool dark = false) const { return debugColor.value_or(systemGray(dark)); }

    bool operator==(const LogViewerStyle &) const = default;
};
