#pragma once

#include "NamedSymbol.h"

#include <QColor>
#include <QString>

#include <functional>

// The colour of a small symbol that says a state (a warning triangle, a paused circle, a held
// cloud) beside a text: moved just far enough from what lies behind it that the pixel the symbol
// covers most stands out by ratio. A thin outline drawn at text size covers no pixel whole, and
// the smoothing mixes its colour with the background: a colour that stands out by 3:1 on paper
// shows at 2:1 on the screen. The status lights measure their symbols the same way.
class SymbolInk {
public:
    // How much of a pixel the symbol covers where its strokes are strongest (the strongest fifth
    // of the pixels it touches) when drawn side logical pixels square at this pixel ratio (0 to
    // 1); measured once per symbol, size and ratio.
    static qreal coverage(const QString &name, int side, qreal devicePixelRatio);
    // wanted when the symbol drawn in it stands out from background by ratio, else wanted moved
    // towards black (on a light background) or white (on a dark one) only as far as needed.
    static QColor standingOut(const QString &name, int side, qreal devicePixelRatio, const QColor &wanted,
                              const QColor &background, double ratio = 3.0);
    // wanted laid over against when shown() (the contrast a colour shows at) reaches ratio, else
    // wanted moved towards black (on a light ground) or white (on a dark one) only as far as
    // needed, and as far as it goes where even that falls short.
    static QColor movedUntil(const QColor &wanted, const QColor &against, double ratio,
                             const std::function<double(const QColor &)> &shown);
    // For NamedSymbol::setPixmap: the colour wanted in a look, standing out from the look's
    // window colour, again at every change of the look.
    static NamedSymbol::Ink onWindow(const QString &name, int side, qreal devicePixelRatio, NamedSymbol::Ink wanted,
                                     double ratio = 3.0);
};
