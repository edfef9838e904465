/*
 * A border's settings, compared by value; starts disabled, opaque black and zero wide.
 */
#pragma once

#include "VellColor.h"

struct VellBorderAttrs {
    bool enabled = false;
    bool clipsContent = false;
    VellColor color = VellColor::opaqueBlack();
    double width = 0;

    bool operator==(const VellBorderAttrs &) const = default;
};
