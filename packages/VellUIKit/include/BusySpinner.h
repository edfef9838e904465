#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The small busy sign: a ring of spokes turning while shown (the network views), or standing
// still when the desktop asks for reduced motion. A view that shows the sign inside another
// control (the account check's button) draws its frames with arcFrame() and steps them only
// while turns() says so.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }

    // Whether busy signs turn now: not while the desktop asks for reduced motion.
    static bool turns();
    // One frame of the arc form, 16 points square: a 270° arc turned by 30° a step (12 steps).
    static QPixmap arcFrame(int step, const QColor &color, qreal devicePixelRatio);
    static constexpr int arcSteps = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followMotion();

    QTimer m_timer;
    int m_step = 0;
};
