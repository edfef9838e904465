#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints for a new range or value only when it would look different: the
// same handle in the same place, at the same end or at neither. A list whose rows come and go
// while uploads run changes its range every frame, mostly without moving a handle that is already
// at its shortest; the desktop styles' gradient groove cost as much to paint as the rows.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend struct SteadyScrollBarTesting;

    struct Look {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        int state = 0;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    Look m_painted;
    bool m_hasPainted = false;
    int m_skipped = 0; // repaints left out so far
};
