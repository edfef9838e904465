#include "SmallText.h"

#include "PaletteInk.h"
#include "SystemColors.h"

#include "TextStyle.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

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
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The text in the link colour of the look in force, also after a switch between light and
    // dark, and in the look's active colours while a hidden page is disabled.
    PaletteInk::follow(
        button, [](const QPalette &p) { return p.color(QPalette::Link); }, QPalette::ButtonText);
    return button;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace SmallText
