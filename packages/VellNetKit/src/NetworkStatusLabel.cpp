/*
 * Shows the current network as a symbol and a name that can be clicked. Snapshot changes and font
 * changes lead to follow(), which reads both parts from the info object again, while showing the
 * label or clicking it asks that object to refresh. The displayed state lives in the two child
 * labels, which text() and symbolName() read back.
 */
#include "NetworkStatusLabel.h"

#include "LocalNetworkInfo.h"
#include "NetworkViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QMouseEvent>

NetworkStatusLabel::NetworkStatusLabel(LocalNetworkInfo *net, QWidget *parent)
    : QWidget(parent)
    , m_net(net ? net : &LocalNetworkInfo::shared())
    , m_symbol(new QLabel(this))
    , m_text(NetworkViewParts::textLabel(QString(), this))
{
    // The children let clicks through, so the gap between symbol and text is clickable too.
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_symbol);
    row->addWidget(m_text, 1);
    connect(m_net, &LocalNetworkInfo::snapshotChanged, this, &NetworkStatusLabel::follow);
    follow();
}

QString NetworkStatusLabel::text() const
{
    return m_text->text();
}

QString NetworkStatusLabel::symbolName() const
{
    return m_symbol->property("symbol").toString();
}

void NetworkStatusLabel::follow()
{
    if (!m_net)
        return;
    // Set before the symbol is drawn, whose side is measured from the same font.
    m_text->setFont(font());
    m_text->setText(m_net->networkLabel());
    NetworkViewParts::setSymbol(m_symbol, m_net->snapshot().symbolName(), NetworkTint::primary,
                                NetworkViewParts::symbolSide(font()));
    setAccessibleName(m_text->text());
}

void NetworkStatusLabel::handleTap()
{
    if (!m_net)
        return;
    const auto auth = m_net->locationAuth();
    // With location access refused, a click opens the settings instead of refreshing.
    if (auth == LocalNetworkInfo::LocationAuthorization::restricted ||
        auth == LocalNetworkInfo::LocationAuthorization::denied) {
        openLocationSettings();
        return;
    }
    m_net->refresh(this);
}

void NetworkStatusLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_net)
        m_net->refresh(this);
}

void NetworkStatusLabel::mousePressEvent(QMouseEvent *event)
{
    // Assigned on every press, so pressing another button cancels a left click in progress.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NetworkStatusLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // As with a button, releasing outside the widget cancels the click.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        handleTap();
}

void NetworkStatusLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbol has a fixed size, so it must be drawn again to match the new font.
    if (event->type() == QEvent::FontChange)
        follow();
    // The children take the new palette after this event; tint them once they have.
    if (event->type() == QEvent::PaletteChange)
        QTimer::singleShot(0, this, [this] { NetworkViewParts::retint(this); });
}
