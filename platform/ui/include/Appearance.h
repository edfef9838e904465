#pragma once

#include <QPalette>
#include <QString>

// The window look: Qt's Fusion style with a light or a dark palette, or the palette the
// desktop gave the process at start ("system"). captureSystemPalette() must run once after the
// QApplication exists and before anything changes the palette; apply() sets the style the first
// time and then only swaps palettes.
class Appearance {
public:
    enum class Mode { System, Light, Dark };

    // "system", "light", "dark" (case ignored); anything else reads as System.
    static Mode modeFromString(const QString &text);
    static QString toString(Mode mode);

    static QPalette lightPalette();
    static QPalette darkPalette();
    static QPalette palette(Mode mode);

    static void captureSystemPalette();
    static QPalette systemPalette();

    // Fusion plus the mode's palette for the whole application.
    static void apply(Mode mode);
    static Mode current();

    // True when the palette's window colour is darker than its text.
    static bool isDark(const QPalette &palette);
};
