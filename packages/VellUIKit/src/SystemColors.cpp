/*
 * Supplies status colours for light and dark palettes and the arithmetic to judge and adjust them.
 * contrast compares relative luminance and reads only red, green and blue, so translucent colours
 * have to be flattened with over first. legible does that, then shifts an ink towards black or
 * white until the contrast is reached.
 */
#include "SystemColors.h"

#include "Appearance.h"

#include <algorithm>
#include <cmath>

QColor SystemColors::orange(const QPalette &p)
{
    return Appearance::isDark(p) ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
}

QColor SystemColors::green(const QPalette &p)
{
    return Appearance::isDark(p) ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59);
}

QColor SystemColors::red(const QPalette &p)
{
    return Appearance::isDark(p) ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
}

QColor SystemColors::withOpacity(QColor c, qreal opacity)
{
    // Multiplies the alpha already there: 0.5 applied to a half-transparent colour gives 0.25.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

namespace {
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double SystemColors::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments doesn't matter. White against black gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SystemColors::over(const QColor &ink, const QColor &background)
{
    // The result is opaque, and the background's own alpha is ignored.
    const double a = ink.alphaF();
    return QColor::fromRgbF(float(ink.redF() * a + background.redF() * (1 - a)),
                            float(ink.greenF() * a + background.greenF() * (1 - a)),
                            float(ink.blueF() * a + background.blueF() * (1 - a)));
}

QColor SystemColors::legible(const QColor &ink, const QColor &background, double ratio)
{
    const QColor bg = over(background, Qt::black);
    QColor c = over(ink, bg);
    if (contrast(c, bg) >= ratio)
        return c;
    // Towards black on a light background, towards white on a dark one, in small steps of the
    // colour's own hue so that orange stays orange.
    const bool lightBackground = luminance(bg) > 0.18;
    // Black and white contrast equally with a luminance of about 0.179, so the threshold picks the
    // end that offers more room.
    const QColor target = lightBackground ? QColor(Qt::black) : QColor(Qt::white);
    const QColor start = c;
    // Step 40 gives t = 1, the pure target, which is returned even if it misses the ratio.
    for (int step = 1; step <= 40 && contrast(c, bg) < ratio; ++step) {
        const double t = step / 40.0;
        c = QColor::fromRgbF(float(start.redF() + (target.redF() - start.redF()) * t),
                             float(start.greenF() + (target.greenF() - start.greenF()) * t),
                             float(start.blueF() + (target.blueF() - start.blueF()) * t));
    }
    return c;
}
