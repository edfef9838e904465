#include "QN7SettingsCaption.h"

#include "SmallText.h"
#include "SystemColors.h"

const QColor &QN7SettingsCaption::redColor()
{
    static const QColor red = SystemColors::red(QPalette());
    return red;
}

QLabel *QN7SettingsCaption::secondary(const QString &text, QWidget *parent)
{
    return SmallText::caption(text, parent);
}

QLabel *QN7SettingsCaption::red(const QString &text, QWidget *parent)
{
    QLabel *label = SmallText::caption(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, redColor());
    label->setPalette(p);
    return label;
}
