/*
 * Draws one photo cell with the caller's painter: a rectangle of the wanted aspect ratio is
 * centred in the given space and then filled by the chosen style. The plain style clips to rounded
 * corners and places the image itself, while the framed styles give PhotoFrame a callback that
 * draws into the content rectangle it is handed. A null thumbnail leads to a placeholder symbol in
 * either case. The overlay callback comes last, so it lies over the picture and the selection
 * ring, and it runs before the painter's state is restored.
 */
#include "PhotoGridCell.h"

#include "NamedSymbol.h"
#include "PhotoFrame.h"
#include "PhotoPaint.h"
#include "SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
void paintSymbol(QPainter &p, const QRectF &space, const QPalette &palette)
{
    const qreal side = std::min(space.width(), space.height()) * 0.4;
    QRectF r(0, 0, side, side);
    r.moveCenter(space.center());
    NamedSymbol::paint(&p, r, QStringLiteral("photo"), PhotoPaint::secondary(palette));
}

// A pen straddles its path, so the path is pulled in by half the pen's width to keep the whole
// stroke inside rect. With width 3 and radius 8 the inset is 1.5 and the corner radius 6.5; a
// radius below 1.5 ends at 0.
void strokeInside(QPainter &p, const QRectF &rect, qreal radius, const QColor &color, qreal width)
{
    const qreal half = width / 2;
    const qreal r = std::max<qreal>(0, radius - half);
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
}
} // namespace

QRectF PhotoGridCell::cellRect(const QRectF &space, std::optional<qreal> aspectRatio)
{
    qreal aspect = aspectRatio.value_or(1);
    // A missing, zero, negative, infinite or NaN ratio gives a square. A ratio of 1.5 in a 300 by
    // 300 space gives a cell of 300 by 200.
    if (!std::isfinite(aspect) || aspect <= 0)
        aspect = 1;
    return PhotoPaint::fitted(QSizeF(aspect, 1), space);
}

void PhotoGridCell::paint(QPainter &p, const QRectF &space, const Params &params, const QPalette &palette)
{
    const QRectF cell = cellRect(space, params.aspectRatio);
    if (cell.isEmpty())
        return;
    // The clip and the render hints set from here on are undone by restore, so they do not leak
    // into the next cell.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (params.style == PhotoGridCellStyle::Plain)
        paintPlain(p, cell, params, palette);
    else
        paintFramed(p, cell, params, palette);
    p.restore();
}

void PhotoGridCell::paintPlain(QPainter &p, const QRectF &cell, const Params &params, const QPalette &palette)
{
    QPainterPath clip;
    clip.addRoundedRect(cell, params.cornerRadius, params.cornerRadius);
    // Intersecting keeps a clip the painter already carries; replacing it would let the cell paint
    // outside that area.
    p.setClipPath(clip, Qt::IntersectClip);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.15);
    p.fillPath(clip, grey);
    const QColor accent = SystemColors::accent(palette);
    if (params.thumbnail.isNull()) {
        paintSymbol(p, cell, palette);
        // The selection still shows on a cell whose thumbnail has not arrived.
        if (params.selected)
            strokeInside(p, cell, params.cornerRadius, accent, 3);
    } else if (params.contentMode == PhotoGridContentMode::Fill) {
        // The scaled image may be larger than the cell and the clip cuts the excess: 200 by 100 in
        // a cell of 100 by 100 loses 50 on the left and right.
        p.drawImage(PhotoPaint::filled(QSizeF(params.thumbnail.size()), cell), params.thumbnail);
        if (params.selected)
            strokeInside(p, cell, params.cornerRadius, accent, 3);
    } else {
        const qreal pad = std::max<qreal>(0, params.imagePadding);
        const QRectF inner = cell.adjusted(pad, pad, -pad, -pad);
        const QRectF image = PhotoPaint::fitted(QSizeF(params.thumbnail.size()), inner);
        p.drawImage(image, params.thumbnail);
        // Here the ring hugs the fitted picture, not the cell, since the two can differ in shape.
        if (params.selected)
            strokeInside(p, image, 4, accent, 3);
    }
    if (params.overlay)
        params.overlay(p, cell);
}

void PhotoGridCell::paintFramed(QPainter &p, const QRectF &cell, const Params &params, const QPalette &palette)
{
    const qreal margin = matMargin(params.imagePadding);
    const QColor accent = SystemColors::accent(palette);
    const PhotoFrame frame = params.style == PhotoGridCellStyle::Polaroid
                                 ? PhotoFrame::polaroidStyle(margin, true, params.selected, accent)
                                 : PhotoFrame::mattedStyle(margin, params.cornerRadius, true, params.selected, accent);
    if (params.thumbnail.isNull()) {
        frame.paint(p, cell,
                    [&palette](QPainter &painter, const QRectF &content) { paintSymbol(painter, content, palette); });
    } else {
        // The frame is sized from the picture; without one, above, it takes the whole cell.
        const QRectF outer = frame.outerForPicture(QSizeF(params.thumbnail.size()), cell);
        frame.paint(p, outer, [&params](QPainter &painter, const QRectF &content) {
            painter.drawImage(content, params.thumbnail);
        });
    }
    if (params.overlay)
        params.overlay(p, cell);
}
