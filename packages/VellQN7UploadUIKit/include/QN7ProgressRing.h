#pragma once

#include <QPalette>
#include <QRectF>
#include <QWidget>

class QPainter;

// The small progress ring that stands in for a thumbnail: a faint full circle and an accent arc
// from the top, clockwise. A paint function for delegates and a small widget (accessible as
// "Sending" with the value "N percent").
class QN7ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit QN7ProgressRing(QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    // The arc's sweep in degrees: fraction clamped to 0…1, times 360.
    static double sweepDegrees(double fraction);
    // "N percent", N the unclamped fraction × 100 rounded half away from zero.
    static QString accessibleValue(double fraction);
    // Fills the circle that fits rect.
    static void paint(QPainter *painter, const QRectF &rect, double fraction, const QPalette &palette);

    QSize sizeHint() const override { return QSize(13, 13); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_fraction = 0;
};
