/*
 * Turns from one stacked page to another by drawing pictures of both on a cover laid over the
 * stack. flipTo() grabs the old page, switches the stack at once, grabs the new page and starts
 * the animation. Each animation value goes into m_progress and repaints the cover, and the
 * finished handler drops the pictures and the cover. With reduced motion, or while hidden, the
 * page simply changes.
 */
#include "PageFlip.h"

#include "AccessibleViews.h"
#include "ReduceMotion.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
// Paints the flip over the pages while it runs, so neither page takes clicks mid-turn.
class FlipCover : public QWidget {
public:
    FlipCover(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};
} // namespace

PageFlip::PageFlip(QWidget *parent) : QStackedWidget(parent), m_animation(new QVariantAnimation(this))
{
    // Only the page on show is reachable for screen readers.
    AccessibleViews::install();
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        if (m_cover)
            m_cover->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        m_from = m_to = QPixmap();
        if (m_cover) {
            m_cover->hide();
            m_cover->deleteLater();
            m_cover = nullptr;
        }
    });
}

bool PageFlip::isFlipping() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PageFlip::flipTo(int index)
{
    if (index == currentIndex() || index < 0 || index >= count())
        return;
    if (ReduceMotion::enabled() || !isVisible()) {
        m_animation->stop();
        setCurrentIndex(index);
        return;
    }
    m_animation->stop();
    m_from = currentWidget()->grab();
    setCurrentIndex(index);
    // The new page may still have another size from before, so it takes the stack's size before
    // its picture is taken.
    widget(index)->resize(size());
    m_to = widget(index)->grab();
    // Stopping a flip midway does not emit finished, so its cover is still there and serves the
    // new flip.
    if (!m_cover) {
        m_cover = new FlipCover(this, [this](QPainter &p) {
            p.fillRect(rect(), palette().color(QPalette::Window));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // First half: the old page narrows to its centre line; second half: the new one widens.
            const bool firstHalf = m_progress < 0.5;
            // At progress 0.25 the scale is 0.5: in a stack 400 wide the old page is drawn 200
            // wide from x = 100, at opacity 0.65. At 0.75 the new page is drawn the same way.
            const qreal scale = firstHalf ? 1.0 - m_progress * 2.0 : (m_progress - 0.5) * 2.0;
            const QPixmap &pm = firstHalf ? m_from : m_to;
            const qreal w = width() * scale;
            p.setOpacity(0.3 + 0.7 * scale);
            p.drawPixmap(QRectF((width() - w) / 2.0, 0, w, height()), pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
        });
    }
    m_cover->setGeometry(rect());
    m_cover->show();
    m_cover->raise();
    m_animation->start();
}

void PageFlip::paintEvent(QPaintEvent *event)
{
    QStackedWidget::paintEvent(event);
}
