#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QPainter;

// The desktop's "system symbols": one table maps each symbol name the views use
// ("checkmark.circle.fill", "wifi.slash", …) to a bundled SVG icon (Bootstrap Icons, MIT; the
// licence sits beside them in platform/ui/symbols), drawn tinted in any colour. A name the table
// does not know draws a neutral fallback (a question mark in a circle), never nothing, so a
// typo shows on screen instead of leaving a hole. Add a name by adding its row to
// platform/ui/symbols.tsv and its SVG to platform/ui/symbols/.
class NamedSymbol {
public:
    // True when the table maps the name to an icon that loads.
    static bool exists(const QString &name);
    // Every name in the table, sorted.
    static QStringList names();

    // Draws the symbol fitted into rect (aspect kept, centred) in the given colour. Rendered at
    // the painter's device pixel ratio and cached per name, size, colour and ratio.
    static void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color);
    // A square pixmap of side logical pixels at the given device pixel ratio.
    static QPixmap pixmap(const QString &name, int side, const QColor &color, qreal devicePixelRatio = 1.0);
    // An icon for buttons and menus: the symbol in the given colour at the usual sizes.
    static QIcon icon(const QString &name, const QColor &color);

    // The SVG resource the name resolves to (the fallback's for an unknown name).
    static QString resourcePath(const QString &name);

    // The colour a symbol takes from the palette of the widget that shows it.
    using Ink = std::function<QColor(const QPalette &)>;
    // The palette's colour of that role.
    static Ink ink(QPalette::ColorRole role);

    // Shows the symbol as the button's icon, in the ink read from the button's palette, and
    // draws it again whenever that palette changes (Light to Dark, say): an icon is a picture
    // in one colour, and one made once keeps the look it was made in. A later call replaces the
    // symbol and the ink; a plain setIcon() on the button ends the following.
    static void setIcon(QAbstractButton *button, const QString &name, const Ink &ink);
    // The same for a label that shows the symbol, side logical pixels square, as its pixmap.
    static void setPixmap(QLabel *label, const QString &name, int side, const Ink &ink);
};
