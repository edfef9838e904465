#pragma once

#include <QRect>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

// Kiosk full screen: a top-level window becomes frameless and covers its whole screen, and gets
// back exactly its own flags, geometry and state when it leaves. A full-screen window covers the
// desktop's panels, so nothing process-wide changes and any number of windows may be in the mode,
// leaving in any order. Every transition is logged under the caller's category. Main thread only.
class KioskWindowController {
public:
    // What a window had before it entered the mode.
    struct Saved {
        Qt::WindowFlags flags;
        QRect geometry;
        Qt::WindowStates state;
        bool wasVisible = false;
        bool watchesEscape = false;
        bool operator==(const Saved &) const = default;
    };

    // Does nothing for a window already in the mode. onEscape, when given, is called for an
    // Escape that passes handleEscape's tests. A child widget stands for its window.
    static void enter(QWidget *window, std::function<void()> onEscape, const QString &logCategory);
    // Does nothing for a window that is not in the mode.
    static void exit(QWidget *window, const QString &logCategory);
    // Covers the window's screen again (after a screen or its geometry changed).
    static void refit(QWidget *window);
    // True when the event was this window's Escape and was handled: a plain Escape (no Shift,
    // Ctrl, Alt or Meta), no modal dialog over the window, no text input focused in it.
    static bool handleEscape(QWidget *window, const QKeyEvent *event);

    static std::optional<Saved> saved(const QWidget *window);
    // The windows in the mode.
    static int activeCount();

    KioskWindowController() = delete;
};
