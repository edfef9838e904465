#pragma once

#include "VellColor.h"

#include <QSizeF>

struct VellShadowAttrs {
    bool enabled = false;
    double blur = 0;
    VellColor color = VellColor::opaqueBlack();
    // width is the horizontal, height the vertical offset.
    QSizeF offset;

    bool operator==(const VellShadowAttrs &) const = default;
};
