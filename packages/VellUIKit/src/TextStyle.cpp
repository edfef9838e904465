/*
 * Derives a font for a text style by scaling a base font, the application's unless one is given,
 * against a body size of 13, then setting the weight.
 */
#include "TextStyle.h"

#include <QGuiApplication>

namespace {
// Sizes in points against a body of 13.
qreal pointsOf(TextStyle style)
{
    switch (style) {
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
        return 10;
    case TextStyle::caption:
        return 10;
    case TextStyle::caption2:
        return 9.5;
    }
    return 13;
}
} // namespace

QFont textStyleFont(TextStyle style, QFont::Weight weight)
{
    return textStyleFont(style, QGuiApplication::font(), weight);
}

QFont textStyleFont(TextStyle style, const QFont &base, QFont::Weight weight)
{
    QFont f = base;
    const qreal ratio = pointsOf(style) / 13.0;
    // A font is sized in pixels or in points, and the unit in use is kept. Callout from a 26 pixel
    // base gives 26 * 12 / 13 = 24.
    if (base.pixelSize() > 0)
        f.setPixelSize(qMax(8, qRound(base.pixelSize() * ratio)));
    else
        f.setPointSizeF(qMax(6.5, (base.pointSizeF() > 0 ? base.pointSizeF() : 10.0) * ratio));
    f.setWeight(weight);
    return f;
}
