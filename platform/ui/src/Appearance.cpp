/*
 * Builds the light and dark palettes from fixed colours and puts one on the whole application
 * together with the Fusion style. The desktop's own palette is saved before the first change,
 * which is what lets a later switch to System undo Light or Dark. The saved palette and the
 * current mode are shared by the static methods without a lock, so they belong to the GUI thread.
 */
#include "Appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {
// Holds the desktop's palette only once g_captured is true; read it through systemPalette().
QPalette g_system;
bool g_captured = false;
Appearance::Mode g_current = Appearance::Mode::System;

// Spreads eight colours over fifteen roles of one colour group, so tooltips follow base and text,
// and button labels follow text. The bevel shades from Light to Shadow are left to the caller.
void setGroupColors(QPalette &p, QPalette::ColorGroup g, const QColor &window, const QColor &text, const QColor &base,
                    const QColor &alternate, const QColor &button, const QColor &highlight, const QColor &link,
                    const QColor &placeholder)
{
    p.setColor(g, QPalette::Window, window);
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Base, base);
    p.setColor(g, QPalette::AlternateBase, alternate);
    p.setColor(g, QPalette::ToolTipBase, base);
    p.setColor(g, QPalette::ToolTipText, text);
    p.setColor(g, QPalette::PlaceholderText, placeholder);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::Button, button);
    p.setColor(g, QPalette::ButtonText, text);
    p.setColor(g, QPalette::BrightText, Qt::white);
    p.setColor(g, QPalette::Highlight, highlight);
    p.setColor(g, QPalette::HighlightedText, Qt::white);
    p.setColor(g, QPalette::Link, link);
    // darker(120) divides the brightness by 1.2: the light palette's link 0066cc becomes 0055aa
    // once visited.
    p.setColor(g, QPalette::LinkVisited, link.darker(120));
}
} // namespace

Appearance::Mode Appearance::modeFromString(const QString &text)
{
    // Surrounding spaces are dropped as well, so " Dark " reads as Dark.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("light"))
        return Mode::Light;
    if (t == QLatin1String("dark"))
        return Mode::Dark;
    return Mode::System;
}

QString Appearance::toString(Mode mode)
{
    switch (mode) {
    case Mode::Light:
        return QStringLiteral("light");
    case Mode::Dark:
        return QStringLiteral("dark");
    case Mode::System:
        break;
    }
    return QStringLiteral("system");
}

QPalette Appearance::lightPalette()
{
    QPalette p;
    // Inactive gets the same colours as Active, so a window keeps its look when it loses focus.
    for (auto g : {QPalette::Active, QPalette::Inactive})
        setGroupColors(p, g, QColor(0xec, 0xec, 0xec), QColor(0x1d, 0x1d, 0x1f), Qt::white, QColor(0xf5, 0xf5, 0xf7),
                       QColor(0xf6, 0xf6, 0xf6), QColor(0x00, 0x7a, 0xff), QColor(0x00, 0x66, 0xcc),
                       QColor(0x66, 0x66, 0x6b));
    setGroupColors(p, QPalette::Disabled, QColor(0xec, 0xec, 0xec), QColor(0xa0, 0xa0, 0xa4), Qt::white,
                   QColor(0xf5, 0xf5, 0xf7), QColor(0xf0, 0xf0, 0xf0), QColor(0xb0, 0xc8, 0xe8),
                   QColor(0x80, 0xa8, 0xd8), QColor(0xc0, 0xc0, 0xc4));
    // Without a group argument setColor() fills all three groups, so disabled widgets share these
    // shades.
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
    p.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xbc));
    p.setColor(QPalette::Dark, QColor(0x9a, 0x9a, 0x9e));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x7a));
    return p;
}

QPalette Appearance::darkPalette()
{
    QPalette p;
    for (auto g : {QPalette::Active, QPalette::Inactive})
        setGroupColors(p, g, QColor(0x2b, 0x2b, 0x2d), QColor(0xf2, 0xf2, 0xf7), QColor(0x1e, 0x1e, 0x20),
                       QColor(0x26, 0x26, 0x28), QColor(0x3a, 0x3a, 0x3c), QColor(0x0a, 0x84, 0xff),
                       QColor(0x41, 0x9c, 0xff), QColor(0x8e, 0x8e, 0x93));
    setGroupColors(p, QPalette::Disabled, QColor(0x2b, 0x2b, 0x2d), QColor(0x6e, 0x6e, 0x73), QColor(0x1e, 0x1e, 0x20),
                   QColor(0x26, 0x26, 0x28), QColor(0x33, 0x33, 0x35), QColor(0x2a, 0x4a, 0x70),
                   QColor(0x30, 0x60, 0x90), QColor(0x5a, 0x5a, 0x5e));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x3e, 0x3e, 0x40));
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x58));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    return p;
}

QPalette Appearance::palette(Mode mode)
{
    switch (mode) {
    case Mode::Light:
        return lightPalette();
    case Mode::Dark:
        return darkPalette();
    case Mode::System:
        break;
    }
    return systemPalette();
}

void Appearance::captureSystemPalette()
{
    // Only the first call counts: a later one would save a palette that apply() had set.
    if (g_captured)
        return;
    g_system = QApplication::palette();
    g_captured = true;
}

QPalette Appearance::systemPalette()
{
    return g_captured ? g_system : QApplication::palette();
}

void Appearance::apply(Mode mode)
{
    // Must come before the style and palette change, or System could no longer bring the desktop's
    // colours back.
    captureSystemPalette();
    // The style is replaced only when it is not Fusion yet, so switching modes does not build a
    // new one each time. The application takes ownership of the created style.
    if (!QApplication::style() ||
        QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette(mode));
    g_current = mode;
}

Appearance::Mode Appearance::current()
{
    return g_current;
}

bool Appearance::isDark(const QPalette &p)
{
    // Dark palette: window lightness 44 is below text at about 244, so true. Light palette: 236
    // against 30, so false. Equal values count as light.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}
