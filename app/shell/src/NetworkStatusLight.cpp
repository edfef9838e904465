/*
 * Shows the network status as a light that is also a button, with a details popover below it.
 * follow() copies the symbol, state and text from the NetworkStatus, once at construction and
 * again at each connected change signal. A click, Space and Return all reach openDetails() through
 * the button's clicked signal.
 */
#include "NetworkStatusLight.h"

#include "AccessibleViews.h"
#include "NetworkDetailsView.h"
#include "NetworkStatus.h"
#include "PlainToolTip.h"
#include "StatusLight.h"
#include "ToolbarLightStyle.h"

#include <QFrame>
#include <QTextDocument>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

NetworkStatusLight::NetworkStatusLight(NetworkStatus *status, qreal diameter, QWidget *parent)
    : QAbstractButton(parent)
    , m_status(status)
    , m_light(new StatusLight(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_light);
    m_light->setDiameter(diameter);
    m_light->setFill(QColor(Qt::transparent));
    // The light fills the whole button, so it has to let mouse events through to the button
    // beneath it.
    m_light->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, &NetworkStatusLight::openDetails);
    AccessibleViews::setPopover(this, nullptr);

    StatusLightStyle style = toolbarLightStyle();
    style.badgePosition = StatusLightBadgePosition::topTrailing;
    StatusLightStyle::set(this, style);

    for (auto signal : {&NetworkStatus::kindChanged, &NetworkStatus::ssidChanged, &NetworkStatus::internetChanged,
                        &NetworkStatus::isCheckingChanged, &NetworkStatus::isStartedChanged})
        connect(status, signal, this, &NetworkStatusLight::follow);
    follow();
}

void NetworkStatusLight::follow()
{
    if (!m_status)
        return;
    m_light->setSystemImage(m_status->symbolName());
    switch (m_status->light()) {
    case NetworkStatus::Light::ready:
        m_light->setState(StatusLight::State::ready);
        break;
    case NetworkStatus::Light::busy:
        m_light->setState(StatusLight::State::busy);
        break;
    case NetworkStatus::Light::problem:
        m_light->setState(StatusLight::State::problem);
        break;
    }
    const QString headline = m_status->statusText();
    // The Wi-Fi name is outside text.
    PlainToolTip::set(this, headline, Qt::WhiteSpaceNoWrap);
    setAccessibleName(headline);
    if (m_popover)
        m_popover->setAccessibleName(headline);
}

void NetworkStatusLight::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // This runs at every show, not just the first, so start() is called again when a hidden light
    // comes back.
    if (m_status)
        m_status->start();
}

void NetworkStatusLight::paintEvent(QPaintEvent *)
{
    // The light draws itself; the button adds only the keyboard's ring, once the keyboard moved
    // the focus (not for the focus a window hands its first control when it opens).
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the ring inside the widget: a pen 1.5 wide reaches 0.75 to each side of
    // its line.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void NetworkStatusLight::keyPressEvent(QKeyEvent *event)
{
    // Space clicks on its own (on release); Return opens at once, as for a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NetworkStatusLight::openDetails()
{
    if (m_popover && m_popover->isVisible())
        return;
    if (!m_popover) {
        m_popover = new QFrame(this, Qt::Popup);
        // The popup frees itself when it closes instead of staying behind as a hidden child of the
        // button.
        m_popover->setAttribute(Qt::WA_DeleteOnClose);
        m_popover->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new NetworkDetailsView(m_status));
        AccessibleViews::setPopover(this, m_popover);
    }
    m_popover->setAccessibleName(m_status->statusText());
    // The size must be settled before the move, because centring uses the popover's width. A
    // button 24 wide and a popover 200 wide give 12 - 100 = -88, so the popover starts 88 to the
    // left of the button and 4 below it.
    m_popover->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2 - m_popover->width() / 2, height() + 4));
    m_popover->move(below);
    m_popover->show();
}
