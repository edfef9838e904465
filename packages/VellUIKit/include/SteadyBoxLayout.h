#pragma once

#include <QBoxLayout>
#include <QList>

// A box layout that keeps a child's change to itself when nothing the layout is computed from
// has changed. A label's new text (a count, a speed) asks its parent's layout to lay out again;
// a plain box layout then passes the request up to the window, which lays out the whole page
// once a frame while uploads run. This one first compares what it lays out by (each item's
// size hints, limits, stretch, alignment, height for its width, the spacing and margins, nested
// box layouts item by item) with what it last laid out by, and only passes the request on when
// they differ.
//
// Only widgets' own requests are held this way: a nested layout that is not a box layout makes
// every request pass, as in a plain box layout.
class SteadyBoxLayout : public QBoxLayout {
    Q_OBJECT

public:
    explicit SteadyBoxLayout(Direction direction, QWidget *parent = nullptr);

    void invalidate() override;

    struct Input {
        int kind = 0; // 0 an item, 1 a box layout's own settings, 2 a nested layout's place
        int direction = 0, spacing = 0;
        bool enabled = true;
        QSize hint, minimum, maximum;
        int expanding = 0;
        bool empty = false;
        int heightForWidth = -1;
        int stretch = 0;
        int alignment = 0;
        QMargins margins;
        bool operator==(const Input &) const = default;
    };

private:
    friend struct SteadyBoxLayoutTesting;

    QList<Input> m_inputs;
    bool m_known = false;
    int m_kept = 0; // requests kept from the widgets around it
};
