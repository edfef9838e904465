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

    static LogViewerStyle unstyled() { return {}; }

    QColor resolvedError() const { return errorColor.value_or(QColor(Qt::red)); }
    QColor resolvedInfo() const { return infoColor.value_or(QColor(Qt::blue)); }
    QColor resolvedDebug() const { return debugColor.value_or(QColor(Qt::gray)); }

    bool operator==(const LogViewerStyle &) const = default;
};
