#include "SmallText.h"

#include "PaletteInk.h"
#include "SystemColors.h"

#include "TextStyle.h"

#include <QFont>
#include <QLabel>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Keeps its text in the link colour of whatever palette it has, also after a switch between
// light and dark.
class LinkButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            followLinkColour();
        QToolButton::changeEvent(event);
    }

public:
    void followLinkColour()
    {
        QPalette p = palette();
        if (p.color(QPalette::ButtonText) == p.color(QPalette::Link))
            return;
        p.setBrush(QPalette::ButtonText, p.brush(QPalette::Link));
        setPalette(p);
    }
};

} // namespace

namespace SmallText {

QColor warningColor()
{
    return QColor(0xe0, 0x7b, 0x00);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(TextStyle::caption, label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *warning(const QString &text, QWidget *parent)
{
    QLabel *label = caption(text, parent);
    label->setForegroundRole(QPalette::WindowText);
    PaletteInk::follow(
        label, [](const QPalette &p) { return SystemColors::legible(warningColor(), p.color(QPalette::Window)); });
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(textStyleFont(TextStyle::callout, button->font()));
    return button;
}

QAbstractButton *linkButton(const QString &text, QWidget *parent)
{
    auto *button = new LinkButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->followLinkColour();
    return button;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace SmallText
