/*
 * Finds a colour in which a symbol stands out from its background by a wanted contrast ratio,
 * allowing for strokes too thin to cover a pixel fully. coverage renders the symbol and measures
 * how opaque its stronger pixels get. standingOut thins each candidate colour by that figure
 * before measuring its contrast, and movedUntil walks from the wanted colour towards black or
 * white until the measure passes. onWindow wraps this in an ink that works the colour out from the
 * palette at each call.
 */
#include "SymbolInk.h"

#include "SystemColors.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>

#include <algorithm>

qreal SymbolInk::coverage(const QString &name, int side, qreal devicePixelRatio)
{
    // One map per thread needs no lock. It is emptied whole at 256 entries, which bounds it
    // without tracking use.
    thread_local QHash<QString, qreal> known;
    const QString key = name + u'|' + QString::number(side) + u'|' + QString::number(devicePixelRatio);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    const QImage image =
        NamedSymbol::pixmap(name, side, Qt::white, devicePixelRatio).toImage().convertToFormat(QImage::Format_ARGB32);
    // Not the single pixel covered most: a symbol of which one pixel or two stand out does not
    // read. The strongest fifth of the pixels the symbol's strokes cross reach this.
    QList<int> alphas;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                alphas << qAlpha(line[x]);
    }
    std::sort(alphas.begin(), alphas.end());
    // With 10 visible pixels the index is 8, the ninth weakest; it stays below the size for any
    // non-empty list. A symbol with no visible pixel counts as fully covered.
    const qreal c = alphas.isEmpty() ? 1.0 : alphas.at(alphas.size() * 4 / 5) / 255.0;
    if (known.size() >= 256)
        known.clear();
    known.insert(key, c);
    return c;
}

QColor SymbolInk::standingOut(const QString &name, int side, qreal devicePixelRatio, const QColor &wanted,
                              const QColor &background, double ratio)
{
    const QColor bg = SystemColors::over(background, Qt::black);
    const qreal cover = std::max<qreal>(coverage(name, side, devicePixelRatio), 0.05);
    const auto shown = [&](const QColor &c) {
        return SystemColors::contrast(SystemColors::over(SystemColors::withOpacity(c, cover), bg), bg);
    };
    return movedUntil(wanted, bg, ratio, shown);
}

QColor SymbolInk::movedUntil(const QColor &wanted, const QColor &against, double ratio,
                             const std::function<double(const QColor &)> &shown)
{
    // A little over: what is drawn is rounded to whole steps of 8 bits, and smoothing mixes the
    // colour in again.
    ratio *= 1.03;
    // A wanted ratio of 4.5 is tested as 4.635 from here on.
    const QColor start = SystemColors::over(wanted, against);
    if (shown(start) >= ratio)
        return start;
    const QColor target = SystemColors::contrast(Qt::black, against) >= SystemColors::contrast(Qt::white, against)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
    // The last step has t = 1, so c ends as pure black or white and is returned even if that falls
    // short of the ratio.
    constexpr int kSteps = 64;
    QColor c = start;
    for (int step = 1; step <= kSteps; ++step) {
        const double t = double(step) / kSteps;
        c = QColor::fromRgbF(float(start.redF() + (target.redF() - start.redF()) * t),
                             float(start.greenF() + (target.greenF() - start.greenF()) * t),
                             float(start.blueF() + (target.blueF() - start.blueF()) * t));
        if (shown(c) >= ratio)
            break;
    }
    return c;
}

NamedSymbol::Ink SymbolInk::onWindow(const QString &name, int side, qreal devicePixelRatio, NamedSymbol::Ink wanted,
                                     double ratio)
{
    return [name, side, devicePixelRatio, wanted = std::move(wanted), ratio](const QPalette &palette) {
        return standingOut(name, side, devicePixelRatio, wanted(palette), palette.color(QPalette::Window), ratio);
    };
}
