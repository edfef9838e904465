#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>

class QPainter;

// Small drawing helpers shared by the photo views.
namespace PhotoPaint {
// size scaled to fit inside space, aspect kept, centred. Empty for an empty size or space.
QRectF fitted(const QSizeF &size, const QRectF &space);
// size scaled to cover space, aspect kept, centred (overflows space).
QRectF filled(const QSizeF &size, const QRectF &space);
// A soft black shadow at 35 % under a rounded rectangle, blurred over radius, moved down by dy.
void shadow(QPainter &p, const QRectF &rect, qreal cornerRadius, qreal radius, qreal dy);
// The secondary text colour of a palette (text at reduced strength).
QColor secondary(const QPalette &palette);
} // namespace PhotoPaint
