/*
 * Paints a thumbnail as a print, fitted inside a white mat with a shadow, or a grey box with a
 * symbol when the image is null. paintEvent only chooses between the two; paintImage keeps one
 * smoothly scaled copy between paints and remakes it when the target size changes.
 */
#include "PhotoDetailPreview.h"

#include "NamedSymbol.h"
#include "PhotoPaint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kMat = 8;
}

PhotoDetailPreview::PhotoDetailPreview(const QImage &thumbnail, QWidget *parent) : QWidget(parent), m_image(thumbnail)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // gestures belong to the photo area
}

void PhotoDetailPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_image.isNull())
        paintPlaceholder(p);
    else
        paintImage(p);
}

void PhotoDetailPreview::paintImage(QPainter &p)
{
    // This inset is what the mat takes back around the picture, so the mat reaches the widget's
    // edge at most: 416 x 316 leaves 400 x 300.
    const QRectF space = QRectF(rect()).adjusted(kMat, kMat, -kMat, -kMat);
    if (space.width() <= 0 || space.height() <= 0)
        return;
    const QRectF picture = PhotoPaint::fitted(QSizeF(m_image.size()), space);
    const QRectF mat = picture.adjusted(-kMat, -kMat, kMat, kMat);
    PhotoPaint::shadow(p, mat, 0, 12, 6);
    p.fillRect(mat, Qt::white);

    // The copy is made in device pixels: 400 x 300 at ratio 2 needs 800 x 600. Without its own
    // ratio set it would draw at double size.
    const qreal dpr = devicePixelRatioF();
    const QSize target = (picture.size() * dpr).toSize();
    if (target.width() < m_image.width() && target.height() < m_image.height()) {
        if (m_scaledFor != target) {
            m_scaled = m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaled.setDevicePixelRatio(dpr);
            m_scaledFor = target;
        }
        p.drawImage(picture.topLeft(), m_scaled);
    } else {
        // Zoomed past the image's own pixels: no larger copy is kept; the painter draws only what
        // the clip shows.
        m_scaled = {};
        // The key is cleared too, or a return to the earlier size would match it and draw the
        // empty image.
        m_scaledFor = {};
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(picture, m_image);
    }
    if (m_paintedHook)
        m_paintedHook();
}

void PhotoDetailPreview::paintPlaceholder(QPainter &p)
{
    const QRectF box = PhotoPaint::fitted(QSizeF(4, 3), QRectF(rect()));
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.15);
    p.fillPath(path, grey);
    // The symbol shrinks with a box smaller than 48 px.
    const qreal side = std::min<qreal>(48, std::min(box.width(), box.height()));
    NamedSymbol::paint(&p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                       QStringLiteral("photo"), PhotoPaint::secondary(palette()));
}
