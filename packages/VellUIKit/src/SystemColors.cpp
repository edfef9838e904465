#include "SystemColors.h"

#include "Appearance.h"

bool SystemColors::isDark(const QPalette &p)
{
    return Appearance::isDark(p);
}

QColor SystemColors::orange(const QPalette &p)
{
    return isDark(p) ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
}

QColor SystemColors::green(const QPalette &p)
{
    return isDark(p) ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59);
}

QColor SystemColors::red(const QPalette &p)
{
    return isDark(p) ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
}

QColor SystemColors::withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
