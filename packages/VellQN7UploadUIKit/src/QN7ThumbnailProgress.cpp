/*
 * Works out upload progress and paints it over a thumbnail. fraction() gives 0 while nothing
 * uploads or no progress is known; paint() limits the value to 0 to 1 and draws a strip along the
 * bottom, a dark cover that shrinks towards the right, or arcs that grow clockwise from the top.
 * Without an upload it draws nothing.
 */
#include "QN7ThumbnailProgress.h"

#include "SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

double QN7ThumbnailProgress::fraction(bool isUploading, const std::optional<QN7Progress> &progress)
{
    if (!isUploading || !progress)
        return 0.0;
    return progress->fraction();
}

QN7ThumbnailProgress::RingGeometry QN7ThumbnailProgress::ringGeometry(const QSizeF &region)
{
    // Both values are diameters: a 40 × 40 region gives 24.8 and 22.55, and so does 80 × 40, since
    // the shorter side counts.
    const double outer = 0.62 * std::min(region.width(), region.height());
    return {outer, outer - 2.25};
}

void QN7ThumbnailProgress::paint(QPainter *p, const QRectF &r, QN7ProgressStyle style, bool isUploading, double f,
                                 const QPalette &palette)
{
    if (!isUploading)
        return;
    f = std::clamp(f, 0.0, 1.0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The same corner radius as in QN7Thumbnail::paint(), so the overlay keeps to the picture's
    // rounded shape.
    clip.addRoundedRect(r, 5, 5);
    p->setClipPath(clip, Qt::IntersectClip);
    const QColor accent = SystemColors::accent(palette);
    switch (style) {
    case QN7ProgressStyle::bar: {
        const QRectF strip(r.left(), r.bottom() - 4, r.width(), 4);
        p->fillRect(strip, QColor(0, 0, 0, int(255 * 0.35)));
        p->fillRect(QRectF(strip.topLeft(), QSizeF(r.width() * f, 4)), accent);
        break;
    }
    case QN7ProgressStyle::reveal: {
        // At f = 0.25 and a width of 40 the cover is 30 wide, leaving the left quarter clear.
        const double w = (1.0 - f) * r.width();
        p->fillRect(QRectF(r.right() - w, r.top(), w, r.height()), QColor(0, 0, 0, int(255 * 0.55)));
        break;
    }
    case QN7ProgressStyle::ring: {
        if (f <= 0)
            break;
        const RingGeometry g = ringGeometry(r.size());
        const QPointF c = r.center();
        // drawArc() counts in sixteenths of a degree, counter-clockwise when positive. For f =
        // 0.25 the span is -1440, a quarter turn clockwise from the top at 90 * 16.
        const int span = -int(std::round(f * 360 * 16));
        auto arc = [&](double diameter, const QColor &color, double width) {
            QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawArc(QRectF(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter), 90 * 16, span);
        };
        // One soft shadow under both arcs.
        const QColor shade(0, 0, 0, int(255 * 0.2));
        arc(g.outer, shade, 3.0);
        arc(g.outer, Qt::white, 1.0);
        arc(g.inner, accent, 1.25);
        break;
    }
    }
    p->restore();
}
