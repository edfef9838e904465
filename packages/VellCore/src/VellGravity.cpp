/*
 * Maps gravity text to the enum, ignoring case; absent or unknown text, such as "centre", gives
 * fill.
 */
#include "VellGravity.h"

VellGravity vellGravityFromText(const std::optional<QString> &text)
{
    if (!text)
        return VellGravity::fill;
    const QString lower = text->toLower();
    if (lower == u"resizeaspect")
        return VellGravity::resizeAspect;
    if (lower == u"resizeaspectfill")
        return VellGravity::resizeAspectFill;
    return VellGravity::fill;
}
