#include "PhotoPaint.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace PhotoPaint {

namespace {
// size scaled by the smaller (fit) or the larger (fill) of the two side ratios, centred in space.
QRectF scaledInto(const QSizeF &size, const QRectF &space, bool fill)
{
    if (size.width() <= 0 || size.height() <= 0 || space.width() <= 0 || space.height() <= 0)
        return {};
    const qreal kw = space.width() / size.width();
    const qreal kh = space.height() / size.height();
    const qreal k = fill ? std::max(kw, kh) : std::min(kw, kh);
    QRectF r(0, 0, size.width() * k, size.height() * k);
    r.moveCenter(space.center());
    return r;
}
} // namespace

QRectF fitted(const QSizeF &size, const QRectF &space)
{
    return scaledInto(size, space, false);
}

QRectF filled(const QSizeF &size, const QRectF &space)
{
    return scaledInto(size, space, true);
}

void shadow(QPainter &p, const QRectF &rect, qreal cornerRadius, qreal radius, qreal dy)
{
    if (radius <= 0 || rect.isEmpty())
        return;
    // Rings of falling strength approximate a blur without an offscreen pass.
    p.save();
    p.setPen(Qt::NoPen);
    const int steps = std::max(2, int(std::ceil(radius / 2)));
    for (int i = steps; i >= 1; --i) {
        const qreal grow = radius * i / steps - radius / 2;
        QColor c(0, 0, 0);
        c.setAlphaF(0.35 / steps);
        p.setBrush(c);
        const QRectF r = rect.translated(0, dy).adjusted(-grow, -grow, grow, grow);
        const qreal cr = std::max<qreal>(0, cornerRadius + grow);
        p.drawRoundedRect(r, cr, cr);
    }
    p.restore();
}

QColor secondary(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6);
    return c;
}

} // namespace PhotoPaint
