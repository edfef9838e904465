/*
 * Draws a progress ring, a faint full circle with an accent arc growing over it, and reports its
 * value to assistive technology. setFraction() stores the value, asks for a repaint and, when
 * accessibility is active, announces the change. The accessible interface comes from a factory
 * that the first ring installs. The static paint() needs no ring widget, so the same picture can
 * be drawn elsewhere.
 */
#include "QN7ProgressRing.h"

#include "SystemColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Reads the fraction from the widget at each request, so no second copy has to be kept in step.
class RingAccessible : public QAccessibleWidget {
public:
    explicit RingAccessible(QN7ProgressRing *ring) : QAccessibleWidget(ring, QAccessible::ProgressBar) {}
    QString text(QAccessible::Text t) const override
    {
        auto *ring = static_cast<QN7ProgressRing *>(widget());
        if (t == QAccessible::Name)
            return QStringLiteral("Sending");
        if (t == QAccessible::Value)
            return QN7ProgressRing::accessibleValue(ring->fraction());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
};

QAccessibleInterface *ringFactory(const QString &className, QObject *object)
{
    // The cast rests on this name check: Qt passes class names from the object's meta-object
    // chain, so a match means a ring. Null lets Qt try other factories or a base class.
    if (className == QLatin1String("QN7ProgressRing") && object && object->isWidgetType())
        return new RingAccessible(static_cast<QN7ProgressRing *>(object));
    return nullptr;
}
} // namespace

QN7ProgressRing::QN7ProgressRing(QWidget *parent) : QWidget(parent)
{
    // A local static is initialised once, so further rings do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(ringFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Sending"));
}

void QN7ProgressRing::setFraction(double fraction)
{
    // Repeated values cause neither a repaint nor an announcement.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent ev(this, accessibleValue(fraction));
        QAccessible::updateAccessibility(&ev);
    }
}

double QN7ProgressRing::sweepDegrees(double fraction)
{
    // 0.25 gives 90 degrees; anything above 1 stops at a full circle and anything below 0 gives no
    // arc.
    return std::clamp(fraction, 0.0, 1.0) * 360.0;
}

QString QN7ProgressRing::accessibleValue(double fraction)
{
    // Rounds to the nearest whole percent, so 0.126 reads as 13.
    return QStringLiteral("%1 percent").arg(std::llround(fraction * 100.0));
}

void QN7ProgressRing::paint(QPainter *p, const QRectF &rect, double fraction, const QPalette &palette)
{
    const double side = std::min(rect.width(), rect.height());
    const double lw = 1.25;
    // The pen straddles its path, so the circle is inset by half the line width: a 13 pixel square
    // gives a circle 11.75 across with its stroke inside the square.
    const QRectF circle(rect.center().x() - side / 2 + lw / 2, rect.center().y() - side / 2 + lw / 2, side - lw,
                        side - lw);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(SystemColors::withOpacity(SystemColors::secondary(palette), 0.3), lw, Qt::SolidLine, Qt::FlatCap));
    p->drawEllipse(circle);
    const double sweep = sweepDegrees(fraction);
    if (sweep > 0) {
        p->setPen(QPen(SystemColors::accent(palette), lw, Qt::SolidLine, Qt::RoundCap));
        // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16 therefore
        // starts at the top, and the minus sign runs clockwise; a quarter spans -1440.
        p->drawArc(circle, 90 * 16, -int(std::round(sweep * 16)));
    }
    p->restore();
}

void QN7ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, QRectF(rect()), m_fraction, palette());
}
