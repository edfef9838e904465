#include "SmallText.h"

#include <QFont>
#include <QLabel>
#include <QEvent>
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

QFont captionFont(const QFont &base)
{
    QFont font = base;
    if (base.pixelSize() > 0) {
        font.setPixelSize(qMax(9, base.pixelSize() - 2));
    } else {
        const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
        font.setPointSizeF(qMax(7.0, size - 2.0));
    }
    return font;
}

QColor warningColor()
{
    return QColor(0xe0, 0x7b, 0x00);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *warning(const QString &text, QWidget *parent)
{
    QLabel *label = caption(text, parent);
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, warningColor());
    label->setPalette(palette);
    return label;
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
