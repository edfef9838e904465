#pragma once

#include <QImage>
#include <QPalette>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

enum class PhotoGridCellStyle { Plain, Matted, Polaroid };
enum class PhotoGridContentMode { Fit, Fill };

// The drawing of one grid cell: the thumbnail (or a photo symbol) in the cell's style, the
// selection frame and the caller's overlay. The grid's delegate paints each cell with it.
class PhotoGridCell {
public:
    using Overlay = std::function<void(QPainter &, const QRectF &cell)>;

    struct Params {
        QImage thumbnail;
        qreal cornerRadius = 8;
        std::optional<qreal> aspectRatio; // width ÷ height; absent is square
        PhotoGridContentMode contentMode = PhotoGridContentMode::Fill;
        qreal imagePadding = 0;
        PhotoGridCellStyle style = PhotoGridCellStyle::Plain;
        bool selected = false;
        Overlay overlay;
    };

    // The cell's rectangle: the aspect ratio (1 when absent, zero or not finite) fitted into space.
    static QRectF cellRect(const QRectF &space, std::optional<qreal> aspectRatio);
    // The mat margin of matted and polaroid cells: the padding, at least 4.
    static qreal matMargin(qreal imagePadding) { return std::max<qreal>(imagePadding, 4); }

    static void paint(QPainter &p, const QRectF &space, const Params &params, const QPalette &palette);

private:
    static void paintPlain(QPainter &p, const QRectF &cell, const Params &params, const QPalette &palette);
    static void paintFramed(QPainter &p, const QRectF &cell, const Params &params, const QPalette &palette);
};
