#include "QN7SettingsCaption.h"

namespace {
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.85 : f.pointSizeF());
    if (f.pixelSize() > 0)
        f.setPixelSize(qMax(9, qRound(f.pixelSize() * 0.85)));
    label->setFont(f);
    return label;
}
} // namespace

const QColor &QN7SettingsCaption::redColor()
{
    static const QColor red(0xd7, 0x37, 0x2f);
    return red;
}

QLabel *QN7SettingsCaption::secondary(const QString &text, QWidget *parent)
{
    QLabel *label = caption(text, parent);
    // Follows the palette: the disabled text colour reads as the secondary style in both looks.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *QN7SettingsCaption::red(const QString &text, QWidget *parent)
{
    QLabel *label = caption(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, redColor());
    label->setPalette(p);
    return label;
}
