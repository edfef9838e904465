/*
 * Shows the light as a round button and opens its popover on a press. The controller's changed
 * signal runs sync, which passes the current inputs to the light, the button and an open popover.
 * The view's own show and hide events tell the controller whether it is on screen, which drives
 * refreshing and the start of logging. The popover is made on the first press and then reused.
 */
#include "UploadStatusLightView.h"

#include "AccessibleViews.h"
#include "StatusLight.h"
#include "UploadStatusLightController.h"
#include "UploadStatusLightPopover.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

// A flat button around the light whose hit area is the light's disc.
class LightButton : public QAbstractButton {
public:
    // The light is drawn as a child but lets mouse events through, so presses reach the button.
    // Focus comes by Tab only, not by clicking.
    LightButton(StatusLight *light, QWidget *parent) : QAbstractButton(parent), m_light(light)
    {
        light->setParent(this);
        light->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_light->sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Compares squared distances, which needs no root. For a disc 20 wide the limit is 400 / 4 =
    // 100: a point 6 across and 8 down from the centre gives 100 and hits, while 8 and 8 give 128
    // and miss.
    bool hitButton(const QPoint &pos) const override
    {
        const QRectF disc = m_light->discRect().translated(m_light->pos());
        const QPointF d = QPointF(pos) - disc.center();
        return d.x() * d.x() + d.y() * d.y() <= disc.width() * disc.width() / 4;
    }
    // The light sits in no layout, so it has to be resized by hand.
    void resizeEvent(QResizeEvent *) override { m_light->setGeometry(rect()); }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Space clicks on its own (on release); Return opens at once, as for a default button.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            e->accept();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    // Paints the focus ring only; the light paints itself.
    void paintEvent(QPaintEvent *) override
    {
        // Only for focus the keyboard moved here: a window hands its first control the focus when
        // it opens, and that needs no ring.
        if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawEllipse(m_light->discRect().translated(m_light->pos()).adjusted(-2, -2, 2, 2));
    }

private:
    StatusLight *m_light;
};

} // namespace

UploadStatusLightView::UploadStatusLightView(UploadStatusLightController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    const auto &in = controller->inputs();
    m_light = new StatusLight(in.systemImage, UploadStatusLight::lightState(in), in.diameter);
    m_button = new LightButton(m_light, this);
    AccessibleViews::setPopover(m_button, nullptr);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Pressing opens; pressing again while open shows it again rather than closing it.
    connect(m_button, &QAbstractButton::clicked, this, &UploadStatusLightView::openPopover);
    connect(controller, &UploadStatusLightController::changed, this, &UploadStatusLightView::sync);
    // The light was made with just its symbol, state and diameter; this first pass fills in the
    // rest.
    sync();
}

UploadStatusLightView::~UploadStatusLightView()
{
    // The popover has no parent widget, so nothing else would delete it.
    delete m_popover;
}

QWidget *UploadStatusLightView::popover() const
{
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

// Hides the button, not the view. The view then gets no hide event, so refreshing goes on and a
// later status can bring the light back.
void UploadStatusLightView::sync()
{
    const auto &in = m_controller->inputs();
    const bool hidden = UploadStatusLight::isHidden(in);
    m_light->setSystemImage(in.systemImage);
    m_light->setDiameter(in.diameter);
    m_light->setFill(in.fill);
    m_light->setReadyTint(in.readyTint);
    m_light->setBadge(UploadStatusLight::badge(in));
    m_light->setAlert(UploadStatusLight::alert(in));
    m_light->setState(UploadStatusLight::lightState(in));
    const QString headline = UploadStatusLight::headline(in);
    m_button->setToolTip(headline);
    m_button->setAccessibleName(headline);
    m_button->setVisible(!hidden);
    // A new diameter changes the size hint, and the layout has to hear of it.
    m_button->updateGeometry();
    if (hidden && m_popover)
        m_popover->close();
    else if (m_popover && m_popover->isVisible())
        m_popover->rebuild();
}

void UploadStatusLightView::openPopover()
{
    if (UploadStatusLight::isHidden(m_controller->inputs()))
        return;
    if (!m_popover) {
        m_popover = new UploadStatusLightPopover(m_controller);
        AccessibleViews::setPopover(m_button, m_popover);
    }
    // A press while it is open updates and places the popover again, but does not count as another
    // opening for the log or the refresh.
    const bool wasOpen = m_popover->isVisible();
    m_popover->rebuild();
    m_popover->adjustSize();
    // Under the light, centred on it, kept on the screen.
    const QRectF disc = m_light->discRect().translated(m_light->mapTo(this, QPoint(0, 0)));
    // With the disc's centre at x = 12 and a width of 320, the left edge lies at 12 - 160 = -148
    // in the view, which puts the popover's middle under the light.
    QPoint at = mapToGlobal(QPoint(int(disc.center().x()) - m_popover->width() / 2, int(disc.bottom()) + 6));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        // On a screen from 0 to 1919 the left edge may reach 1919 - 320 = 1599. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow,
        // on a screen narrower than the popover.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
    }
    m_popover->move(at);
    if (!wasOpen) {
        m_popover->show();
        // Comes after show, because the refresh it asks for may change the inputs at once, and
        // sync rebuilds only a visible popover.
        m_controller->popoverOpened();
    }
}

void UploadStatusLightView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->setOnScreen(true);
}

void UploadStatusLightView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The popover is a window of its own and would not disappear together with the view.
    if (m_popover)
        m_popover->close();
    m_controller->setOnScreen(false);
}
