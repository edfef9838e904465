/*
 * Paints a ring of spokes whose strength fades behind a leading one. A timer advances the leading
 * step and asks for a repaint; followMotion lets it run only while the widget is visible and
 * motion is not reduced, and is called on show and when the motion setting changes. arcFrame
 * stands apart from this: it renders a single arc from its arguments alone.
 */
#include "BusySpinner.h"

#include "ReduceMotion.h"

#include <QPainter>

namespace {
constexpr int spokes = 8;
}

BusySpinner::BusySpinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, &BusySpinner::followMotion);
}

bool BusySpinner::turns()
{
    return !ReduceMotion::enabled();
}

QPixmap BusySpinner::arcFrame(int step, const QColor &color, qreal devicePixelRatio)
{
    // At a ratio of 2 the pixmap has 32 by 32 pixels, while the drawing below keeps to 16 by 16
    // logical units.
    QPixmap pm(QSize(16, 16) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt measures angles in sixteenths of a degree, counter-clockwise, so the minus sign turns the
    // arc clockwise by 30 degrees a step; step 12 looks like step 0.
    p.drawArc(QRectF(2, 2, 12, 12), -step * 30 * 16, 270 * 16);
    return pm;
}

void BusySpinner::followMotion()
{
    if (isVisible() && turns())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followMotion();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.translate(r.center());
    const qreal outer = r.width() / 2, inner = outer * 0.45;
    QColor color = palette().color(QPalette::WindowText);
    const bool still = !turns();
    for (int i = 0; i < spokes; ++i) {
        // Still form: every spoke at the same middle strength.
        const int age = (m_step - i + spokes) % spokes;
        // With m_step at 2, spoke 2 has age 0 and alpha 1.0, spoke 1 has age 1 and about 0.89, and
        // spoke 3 has age 7 and 0.2.
        color.setAlphaF(still ? 0.55 : 1.0 - 0.8 * age / (spokes - 1));
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.rotate(360.0 / spokes);
    }
}
