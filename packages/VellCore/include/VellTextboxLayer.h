#pragma once

#include "VellTextStyle.h"

#include <QRectF>
#include <QString>

#include <optional>

// The text style's fields (font, colour, alignment, opacity, rotation, print exclusions, shadow,
// border, background) come from VellTextStyle, under the same names.
struct VellTextboxLayer : VellTextStyle {
    QRectF frame;
    qint64 zindex = 0;
    QString string;
    bool hasMovableFrame = false;
    bool hasReplaceableContent = false;

    bool operator==(const VellTextboxLayer &) const = default;
};
