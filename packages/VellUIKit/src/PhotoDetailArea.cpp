/*
 * Shows one preview widget and turns input into zoom, pan and swipes. Pinches, wheel steps and
 * drags change m_scale and m_offset, and layoutChildren() derives the geometry of the preview, the
 * outgoing snapshot, the reset button and the badge from them and from the slide's progress.
 * m_lastScale and m_lastOffset hold the values at which the last gesture ended, and a running
 * gesture is applied on top of them. A swipe is only reported through swipeEnded().
 */
#include "PhotoDetailArea.h"

#include "NamedSymbol.h"
#include "PhotoDetailView.h"
#include "RawBadge.h"
#include "ReduceMotion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr qreal kPanStart = 10; // a drag shorter than this is no pan
constexpr qreal kSwipeMin = 50; // a drag shorter than this never pages
constexpr qreal kInset = 16;

// The effect is made once per widget and then reused, since this runs on each step of the slide.
// The widget owns it.
void setOpacity(QWidget *w, qreal opacity)
{
    if (!w)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}
} // namespace

PhotoDetailArea::PhotoDetailArea(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMinimumSize(1, 1);

    m_reset = new QToolButton(this);
    m_reset->setObjectName(QStringLiteral("resetZoom"));
    m_reset->setIcon(NamedSymbol::icon(QStringLiteral("arrow.counterclockwise"), Qt::white));
    m_reset->setIconSize(QSize(20, 20));
    m_reset->setFixedSize(40, 40);
    m_reset->setFocusPolicy(Qt::NoFocus);
    m_reset->setToolTip(tr("Reset zoom"));
    m_reset->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(0,0,0,153); border: none; border-radius: 20px; }"));
    m_reset->hide();
    connect(m_reset, &QToolButton::clicked, this, &PhotoDetailArea::resetZoom);

    m_badge = new RawBadge(this);
    m_badge->hide();

    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(kTransitionMs);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { layoutChildren(); });
    connect(m_slide, &QVariantAnimation::finished, this, &PhotoDetailArea::finishTransition);
}

QWidget *PhotoDetailArea::badge() const
{
    return m_badge;
}

QSizeF PhotoDetailArea::fitSize() const
{
    return {std::max<qreal>(width() - 2 * kInset, 0), std::max<qreal>(height() - 2 * kInset, 0)};
}

// Deletes the previous preview, so the caller must not keep using it. A null preview leaves the
// area empty.
void PhotoDetailArea::setPreview(QWidget *preview, bool slide, bool forward)
{
    // A new image for the same page keeps a running slide going; a new page restarts it.
    if (slide || m_slide->state() != QAbstractAnimation::Running) {
        // Stopping halfway doesn't emit finished(), so the clean-up is called by hand. Otherwise
        // the old snapshot would stay behind when m_outgoing is overwritten.
        m_slide->stop();
        finishTransition();
        m_forward = forward;
    }
    if (m_preview && slide && isVisible() && !ReduceMotion::enabled()) {
        m_outgoing = new QLabel(this);
        m_outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The old page slides out as a picture of itself, taken before the widget is deleted
        // below.
        m_outgoing->setPixmap(m_preview->grab());
        m_outgoing->setGeometry(m_preview->geometry());
        m_outgoing->show();
    } else {
        // With nothing to slide out, the area hidden or motion reduced, the new preview goes
        // straight to its place.
        slide = false;
    }
    delete m_preview;
    m_preview = preview;
    if (preview) {
        preview->setParent(this);
        // Mouse events pass through the preview to the area, which would otherwise miss the drags
        // and double clicks.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        preview->show();
        preview->lower();
    }
    // Started before the layout, so that the new preview is first placed at the slide's start and
    // not at its final spot.
    if (slide)
        m_slide->start();
    layoutChildren();
}

void PhotoDetailArea::finishTransition()
{
    delete m_outgoing;
    m_outgoing = nullptr;
    // Removing the effect deletes it, and the preview is drawn directly again at full opacity.
    if (m_preview)
        m_preview->setGraphicsEffect(nullptr);
    layoutChildren();
}

void PhotoDetailArea::setRaw(bool raw, std::optional<QSize> dimensions)
{
    m_badge->setVisible(raw);
    if (!raw)
        return;
    // An invalid variant stands for unknown dimensions; layoutChildren() reads it back as nullopt.
    m_badge->setProperty("dimensions", dimensions ? QVariant(*dimensions) : QVariant());
    layoutChildren();
}

// An area of 432 x 332 has a fit area of 400 x 300. At scale 2 without offset the result is 800 x
// 600 around the centre (216, 166), so its corner lies at (-184, -134).
QRect PhotoDetailArea::previewRect() const
{
    const QSizeF fit = fitSize();
    const QSizeF size(fit.width() * m_scale, fit.height() * m_scale);
    const QPointF centre(width() / 2.0 + m_offset.x(), height() / 2.0 + m_offset.y());
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()).toRect();
}

// Outside a slide t is 1, which puts the preview in its resting place. In a forward slide over a
// width of 400, t = 0.25 puts the new preview 300 to the right at opacity 0.25 and the old one 100
// to the left at 0.75, so they stay one width apart.
void PhotoDetailArea::layoutChildren()
{
    const bool sliding = m_slide->state() == QAbstractAnimation::Running;
    const qreal t = sliding ? m_slide->currentValue().toReal() : 1.0;
    const qreal dir = m_forward ? 1 : -1;
    if (m_preview) {
        m_preview->setGeometry(previewRect().translated(int((1 - t) * width() * dir), 0));
        if (sliding)
            setOpacity(m_preview, t);
    }
    if (m_outgoing) {
        m_outgoing->move(previewRect().topLeft() - QPoint(int(t * width() * dir), 0));
        setOpacity(m_outgoing, 1 - t);
    }
    m_reset->setVisible(isZoomed());
    m_reset->move(width() - 12 - m_reset->width(), height() - 12 - m_reset->height());
    m_reset->raise();
    // isVisibleTo() also holds while the area itself is hidden, so the badge is in place before
    // the area is shown.
    if (m_badge->isVisibleTo(this)) {
        const QVariant dims = m_badge->property("dimensions");
        const std::optional<QSize> d = dims.isValid() ? std::optional<QSize>(dims.toSize()) : std::nullopt;
        const QPointF corner = PhotoDetailView::badgeCorner(d, QSizeF(size()));
        m_badge->resize(m_badge->sizeHint());
        m_badge->move((corner - QPointF(RawBadge::kMargin, RawBadge::kMargin)).toPoint());
        m_badge->raise();
    }
}

void PhotoDetailArea::resetZoom()
{
    m_scale = m_lastScale = 1;
    m_offset = m_lastOffset = {};
    layoutChildren();
    Q_EMIT zoomChanged();
}

void PhotoDetailArea::toggleZoom()
{
    if (isZoomed()) {
        resetZoom();
        return;
    }
    // m_lastScale has to follow, or the next pinch would start from the old scale.
    m_scale = m_lastScale = 3;
    layoutChildren();
    Q_EMIT zoomChanged();
}

// The magnification counts from the start of the gesture and not from the last step: with
// m_lastScale 2, a value of 1.5 gives 3. NaN would pass through the clamp, hence the check.
void PhotoDetailArea::pinchChanged(double magnification)
{
    if (!std::isfinite(magnification))
        return;
    m_scale = std::clamp(m_lastScale * magnification, kMinScale, kMaxScale);
    layoutChildren();
    Q_EMIT zoomChanged();
}

void PhotoDetailArea::pinchEnded()
{
    m_lastScale = m_scale;
    // A pinch may shrink the photo below its fitted size while it lasts, but on release it returns
    // to 1 and the centre.
    if (m_scale < 1)
        resetZoom();
}

bool PhotoDetailArea::event(QEvent *event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        m_pinch = 1;
        m_pinching = false;
        break;
    case Qt::ZoomNativeGesture:
        if (!std::isfinite(gesture->value()))
            break; // a broken driver value must not poison the zoom
        m_pinching = true;
        // Each event carries only the change since the one before, so steps of 0.1 and 0.2 add up
        // to a magnification of 1.3.
        m_pinch += gesture->value();
        pinchChanged(m_pinch);
        break;
    case Qt::EndNativeGesture:
        // A gesture that never zoomed leaves the scale as it is.
        if (m_pinching)
            pinchEnded();
        m_pinching = false;
        m_pinch = 1;
        break;
    case Qt::SwipeNativeGesture: {
        QPointF t = gesture->delta();
        // Without a delta the direction comes from the angle in value(), at a length of 100, well
        // above kSwipeMin: 0 degrees gives (100, 0) and 90 gives (0, -100), which is up, as y
        // grows downwards.
        if (t.isNull()) {
            const double a = gesture->value() * M_PI / 180.0;
            t = QPointF(std::cos(a) * kSwipeMin * 2, -std::sin(a) * kSwipeMin * 2);
        }
        Q_EMIT swipeEnded(t);
        break;
    }
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void PhotoDetailArea::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // An ignored wheel event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Ctrl+wheel is a pinch in one step: each notch scales by about 20 %.
    const double notches = event->angleDelta().y() / 120.0;
    // Fractions of a notch work too: a delta of 60 scales by about 1.095. Turning down from scale
    // 1 gives 0.83, which pinchEnded() sets back to 1.
    pinchChanged(std::pow(1.2, notches));
    pinchEnded();
    event->accept();
}

void PhotoDetailArea::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void PhotoDetailArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressPos = event->position();
    m_pressed = true;
    m_panning = false;
}

void PhotoDetailArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF d = event->position() - m_pressPos;
    // Once past the threshold the drag stays a pan, even if the pointer comes back near its start.
    if (!m_panning && std::hypot(d.x(), d.y()) >= kPanStart)
        m_panning = true;
    if (m_panning && isZoomed()) {
        // Measured from the press, not from the previous move, so the photo stays under the
        // pointer.
        m_offset = m_lastOffset + d;
        layoutChildren();
    }
}

void PhotoDetailArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Counts the last stretch up to the release point. This must come before m_pressed is cleared,
    // or the move would be ignored.
    mouseMoveEvent(event);
    m_pressed = false;
    const QPointF d = event->position() - m_pressPos;
    if (m_panning)
        m_lastOffset = m_offset;
    m_panning = false;
    // The straight distance counts, whatever the direction: a drag of (30, 40) is exactly 50 and
    // is reported, also while zoomed.
    if (std::hypot(d.x(), d.y()) >= kSwipeMin)
        Q_EMIT swipeEnded(d);
}

// The base class isn't called, as it would treat the second click as a press. m_pressed stays
// false, so moving before the release neither pans nor swipes.
void PhotoDetailArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggleZoom();
}
