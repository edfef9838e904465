#pragma once

#include <QPalette>
#include <QRectF>
#include <QSize>

class QPainter;

// The small switch of the settings pages, drawn: a rounded track, filled with the accent colour
// while on, and a white knob at the end the switch points to. MiniSwitchStyle draws every check
// box of a settings form with it.
class MiniSwitch {
public:
    struct Look {
        bool on = false;
        bool enabled = true;
        bool focused = false;
        bool pressed = false;
        bool operator==(const Look &) const = default;
    };

    // The track's size in device-independent pixels.
    static QSize size() { return {26, 15}; }
    // Draws the switch fitted into rect (the track keeps its size, centred vertically).
    static void paint(QPainter *painter, const QRectF &rect, const Look &look, const QPalette &palette);
    // The track colour of a look.
    static QColor trackColor(const Look &look, const QPalette &palette);
};
