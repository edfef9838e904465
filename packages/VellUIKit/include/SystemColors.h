#pragma once

#include <QColor>
#include <QPalette>

// The adaptive colours the views name (primary and secondary text, the accent, the separator,
// the signal colours), read from a palette so that light and dark follow the appearance.
class SystemColors {
public:
    static QColor primary(const QPalette &p) { return p.color(QPalette::WindowText); }
    static QColor secondary(const QPalette &p) { return p.color(QPalette::PlaceholderText); }
    static QColor accent(const QPalette &p) { return p.color(QPalette::Highlight); }
    static QColor separator(const QPalette &p) { return p.color(QPalette::Mid); }
    static QColor windowBackground(const QPalette &p) { return p.color(QPalette::Window); }
    static QColor orange(const QPalette &p);
    static QColor green(const QPalette &p);
    static QColor red(const QPalette &p);

    // The colour with its alpha multiplied by opacity.
    static QColor withOpacity(QColor c, qreal opacity);

    // The contrast ratio of two opaque colours (1 to 21), as the web's accessibility rules
    // measure it from relative luminance.
    static double contrast(const QColor &a, const QColor &b);
    // ink laid over background: what the eye sees of a colour that is not fully opaque.
    static QColor over(const QColor &ink, const QColor &background);
    // ink, darkened on a light background or lightened on a dark one just enough to stand out
    // from background by ratio; ink unchanged when it does already.
    static QColor legible(const QColor &ink, const QColor &background, double ratio = 4.5);
};
