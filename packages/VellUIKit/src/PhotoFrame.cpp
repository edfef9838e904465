/*
 * Describes a photo frame as plain values and paints it in two passes, with the content between
 * them: shadow and mat behind, border and selection ring in front. PhotoFrame::paint() runs both
 * passes on one painter. PhotoFramed does the same with widgets: it paints the back itself, its
 * layout holds the content, and a transparent child on top paints the front. Both passes need the
 * same outer rectangle to line up.
 */
#include "PhotoFrame.h"

#include "PhotoPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PhotoFrame PhotoFrame::photoFrame(qreal margin, qreal chin, qreal cornerRadius, qreal borderWidth,
                                  const QColor &borderColor, const QColor &background, bool dropShadow,
                                  qreal shadowRadius, qreal shadowYOffset, bool selected, const QColor &selectionColor,
                                  qreal selectionWidth)
{
    // The values are matched to the members by position, so this order has to follow the
    // declaration.
    return {margin,     chin,         cornerRadius,  borderWidth, borderColor,    background,
            dropShadow, shadowRadius, shadowYOffset, selected,    selectionColor, selectionWidth};
}

// The chin adds 2.5 margins below the picture: a margin of 10 leaves 10 + 25 = 35 px of white
// there.
PhotoFrame PhotoFrame::polaroidStyle(qreal margin, bool dropShadow, bool selected, const QColor &accent)
{
    return photoFrame(margin, 2.5 * margin, 0, 0, Qt::black, Qt::white, dropShadow, 4, 2, selected, accent, 3);
}

PhotoFrame PhotoFrame::mattedStyle(qreal margin, qreal cornerRadius, bool dropShadow, bool selected,
                                   const QColor &accent)
{
    return photoFrame(margin, 0, cornerRadius, 0, Qt::black, Qt::white, dropShadow, 4, 2, selected, accent, 3);
}

PhotoFrame PhotoFrame::borderedMatStyle(qreal margin, qreal borderWidth, const QColor &borderColor, bool dropShadow,
                                        bool selected, const QColor &accent)
{
    return photoFrame(margin, 0, 0, borderWidth, borderColor, Qt::white, dropShadow, 12, 6, selected, accent, 3);
}

// Finds the largest frame, centred in the space, whose opening has the picture's proportions. For
// 400 x 300 in 240 x 240 with margin 10 and chin 25, the opening may be 220 x 195, the factor is
// 0.55, and the frame becomes 240 x 210. With an empty picture, or no room left inside the
// margins, the whole space is returned.
QRectF PhotoFrame::outerForPicture(const QSizeF &picture, const QRectF &space) const
{
    const qreal w = space.width() - 2 * margin;
    const qreal h = space.height() - 2 * margin - chin;
    if (picture.width() <= 0 || picture.height() <= 0 || w <= 0 || h <= 0)
        return space;
    const qreal k = std::min(w / picture.width(), h / picture.height());
    QRectF outer(0, 0, picture.width() * k + 2 * margin, picture.height() * k + 2 * margin + chin);
    outer.moveCenter(space.center());
    return outer;
}

void PhotoFrame::paintBehind(QPainter &p, const QRectF &outer) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (dropShadow)
        PhotoPaint::shadow(p, outer, cornerRadius, shadowRadius, shadowYOffset);
    QPainterPath mat;
    mat.addRoundedRect(outer, cornerRadius, cornerRadius);
    p.fillPath(mat, background);
    p.restore();
}

void PhotoFrame::paintOver(QPainter &p, const QRectF &outer) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (borderWidth > 0) {
        const QRectF content = contentIn(outer);
        p.setPen(QPen(borderColor, borderWidth));
        // A pen is centred on its line, so moving the line in by half the width keeps the stroke
        // inside the content and off the mat.
        p.drawRect(content.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));
    }
    if (selected && selectionWidth > 0) {
        const qreal half = selectionWidth / 2;
        // The ring's centre line lies half a stroke further in, so its radius shrinks by as much
        // to stay parallel to the mat's corner: radius 8 with width 3 gives 6.5.
        const qreal r = std::max<qreal>(0, cornerRadius - half);
        p.setPen(QPen(selectionColor, selectionWidth));
        p.drawRoundedRect(outer.adjusted(half, half, -half, -half), r, r);
    }
    p.restore();
}

void PhotoFrame::paint(QPainter &p, const QRectF &outer,
                       const std::function<void(QPainter &, const QRectF &)> &drawContent) const
{
    paintBehind(p, outer);
    if (drawContent)
        drawContent(p, contentIn(outer));
    paintOver(p, outer);
}

namespace {
// Draws the border and selection above the framed widget.
class FrameOverlay : public QWidget {
public:
    FrameOverlay(PhotoFramed *owner) : QWidget(owner), m_owner(owner)
    {
        // Without this the overlay, which covers the whole widget, would take the clicks meant for
        // the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // In the owner's coordinates; they hold here because resizeEvent() gives the overlay the
    // owner's full rectangle.
    QRectF outer;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_owner->frame().paintOver(p, outer);
    }

private:
    PhotoFramed *m_owner;
};
} // namespace

PhotoFramed::PhotoFramed(QWidget *content, const PhotoFrame &frame, QWidget *parent)
    : QWidget(parent)
    , m_frame(frame)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(content);
    m_over = new FrameOverlay(this);
    // Must come after the overlay is created, since setFrame() calls resizeEvent(), which uses it.
    setFrame(frame);
}

void PhotoFramed::setFrame(const PhotoFrame &frame)
{
    m_frame = frame;
    // Room for the shadow around the mat, so it is not cut off.
    const int room = frame.dropShadow ? int(std::ceil(frame.shadowRadius + frame.shadowYOffset)) : 0;
    const QMarginsF m = frame.insets();
    layout()->setContentsMargins(int(m.left()) + room, int(m.top()) + room, int(m.right()) + room,
                                 int(m.bottom()) + room);
    // The handler ignores its argument, so a null event is enough to refresh the overlay when only
    // the frame has changed.
    resizeEvent(nullptr);
    update();
}

QRectF PhotoFramed::outerRect() const
{
    // Built outwards from where the layout put the content, so the mat follows the content and not
    // the widget's edge.
    return QRectF(m_content->geometry()).marginsAdded(m_frame.insets());
}

void PhotoFramed::resizeEvent(QResizeEvent *)
{
    m_over->setGeometry(rect());
    static_cast<FrameOverlay *>(m_over)->outer = outerRect();
    m_over->raise();
}

void PhotoFramed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_frame.paintBehind(p, outerRect());
}
