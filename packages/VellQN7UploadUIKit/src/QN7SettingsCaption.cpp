#include "QN7SettingsCaption.h"

#include "PaletteInk.h"
#include "SmallText.h"
#include "SystemColors.h"

QColor QN7SettingsCaption::redColor(const QPalette &palette)
{
    return SystemColors::legible(SystemColors::red(palette), palette.color(QPalette::Window));
}

QLabel *QN7SettingsCaption::secondary(const QString &text, QWidget *parent)
{
    return SmallText::caption(text, parent);
}

QLabel *QN7SettingsCaption::red(const QString &text, QWidget *parent)
{
    QLabel *label = SmallText::caption(text, parent);
    // The caption draws in its foreground role: the red has to go there, not into a role the
    // label never reads.
    label->setForegroundRole(QPalette::WindowText);
    PaletteInk::follow(label, [](const QPalette &p) { return redColor(p); });
    return label;
}
