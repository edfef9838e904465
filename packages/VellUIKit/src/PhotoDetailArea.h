#pragma once

#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;
class RawBadge;

// The photo on black: places the host's preview for zoom and pan, turns pinches, Ctrl+wheel,
// double clicks and drags into zoom, pan and paging swipes, shows the reset button while zoomed
// and the "RAW" badge, and slides a new preview in when the page changes.
class PhotoDetailArea : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxScale = 10.0;
    static constexpr double kMinScale = 0.1;
    static constexpr int kTransitionMs = 280;

    explicit PhotoDetailArea(QWidget *parent = nullptr);

    // Takes the preview (ownership). With slide, the old one leaves towards the leading edge when
    // forward (trailing edge otherwise) and the new one enters from the other side, fading.
    void setPreview(QWidget *preview, bool slide, bool forward);
    QWidget *preview() const { return m_preview; }

    void setRaw(bool raw, std::optional<QSize> dimensions);
    QWidget *badge() const;

    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    bool isZoomed() const { return m_scale > 1; }
    void resetZoom();
    void toggleZoom();

    // The fit area: the area less 16 on each side, never negative.
    QSizeF fitSize() const;

Q_SIGNALS:
    // A drag of 50 px or more, or a touchpad swipe, ended with this translation; whether it pages
    // is the view's decision.
    void swipeEnded(QPointF translation);
    void zoomChanged();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void pinchChanged(double magnification);
    void pinchEnded();
    void layoutChildren();
    QRect previewRect() const;
    void finishTransition();

    QPointer<QWidget> m_preview;
    QLabel *m_outgoing = nullptr;
    QVariantAnimation *m_slide = nullptr;
    QToolButton *m_reset = nullptr;
    RawBadge *m_badge = nullptr;
    bool m_forward = true;

    double m_scale = 1;
    double m_lastScale = 1;
    QPointF m_offset;
    QPointF m_lastOffset;
    double m_pinch = 1;
    bool m_pinching = false;

    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_panning = false;
};
