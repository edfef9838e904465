/*
 * A background's switch and colour, compared by value; starts disabled and opaque white.
 */
#pragma once

#include "VellColor.h"

struct VellBackgroundAttrs {
    bool enabled = false;
    VellColor color = VellColor::opaqueWhite();

    bool operator==(const VellBackgroundAttrs &) const = default;
};
