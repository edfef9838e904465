/*
 * Paints a small on/off switch with no widget of its own. The caller passes the state as a Look
 * together with a rectangle and a palette, and painting goes from the track to the knob's shadow,
 * the knob and last the focus ring.
 */
#include "MiniSwitch.h"

#include "Appearance.h"

#include <QPainter>
#include <QPainterPath>

QColor MiniSwitch::trackColor(const Look &look, const QPalette &palette)
{
    if (look.on)
        return palette.color(QPalette::Active, QPalette::Highlight);
    return Appearance::isDark(palette) ? QColor(0x5a, 0x5a, 0x5e) : QColor(0xd5, 0xd5, 0xd9);
}

void MiniSwitch::paint(QPainter *painter, const QRectF &rect, const Look &look, const QPalette &palette)
{
    const QSizeF s = size();
    // The switch keeps its own size: flush with the left edge of rect and centred in its height,
    // however large rect is.
    const QRectF track(rect.left(), rect.center().y() - s.height() / 2, s.width(), s.height());
    const qreal radius = track.height() / 2;
    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!look.enabled)
        painter->setOpacity(0.45);
    painter->setPen(Qt::NoPen);
    QColor fill = trackColor(look, palette);
    if (look.pressed)
        fill = fill.darker(112);
    painter->setBrush(fill);
    painter->drawRoundedRect(track, radius, radius);

    // The knob leaves the inset free on its side: a track 20 high gets a knob 16 across, 2 from
    // the edge.
    const qreal x = look.on ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter->setBrush(Qt::white);
    painter->drawEllipse(knobRect);

    if (look.focused) {
        QColor ring = palette.color(QPalette::Active, QPalette::Highlight);
        ring.setAlpha(140);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ring, 2));
        // The 2 wide pen runs 1.5 outside the track, so the ring covers 0.5 to 2.5 beyond it.
        painter->drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
    painter->restore();
}
