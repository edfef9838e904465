/*
 * Puts a content widget on a translucent rounded panel in the palette's window colour. The shape
 * turns a rectangle into a path, and the surface fills that path behind the padded content and
 * outlines it.
 */
#include "LegibleSurface.h"

#include <QPainter>
#include <QVBoxLayout>

qreal LegibleSurfaceShape::radiusIn(const QRectF &rect) const
{
    const qreal half = std::min(rect.width(), rect.height()) / 2;
    // In a rectangle of 100 by 30, a capsule has radius 15; a fixed radius of 20 is cut to 15 and
    // a negative one becomes 0.
    return m_kind == Kind::Capsule ? half : std::clamp<qreal>(m_radius, 0, half);
}

QPainterPath LegibleSurfaceShape::path(const QRectF &rect) const
{
    QPainterPath p;
    const qreal r = radiusIn(rect);
    p.addRoundedRect(rect, r, r);
    return p;
}

LegibleSurface::LegibleSurface(QWidget *content, const LegibleSurfaceShape &shape, qreal padding, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_shape(shape)
    , m_padding(std::max<qreal>(0, padding))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    const int p = qRound(m_padding);
    layout->setContentsMargins(p, p, p, p);
    layout->addWidget(content);
}

void LegibleSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.78);
    p.fillPath(m_shape.path(QRectF(rect())), fill);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.08);
    p.setPen(QPen(edge, 1));
    // Half a pixel inward, the whole width of the line lies inside the widget and isn't clipped.
    p.drawPath(m_shape.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

LegibleSurface *legibleOverArtwork(QWidget *content, const LegibleSurfaceShape &shape, qreal padding)
{
    // The parent is read before the surface's layout takes the content over; the surface is not
    // added to that parent's layout here.
    return new LegibleSurface(content, shape, padding, content->parentWidget());
}
