#pragma once

#include <QFont>

// A font scaled by a factor, whether it is set in points or in pixels (a font set in pixels
// reports no point size): the caption and small sizes of the views.
inline QFont scaledFont(const QFont &base, qreal factor, bool bold = false)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    f.setBold(bold || base.bold());
    return f;
}
