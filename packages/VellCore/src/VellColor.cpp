/*
 * Builds colours as plain component lists: two entries for grey, four for rgba, alpha last, with
 * no clamping of values.
 */
#include "VellColor.h"

VellColor VellColor::rgba(double red, double green, double blue, double alpha)
{
    return fromComponents({red, green, blue, alpha});
}

VellColor VellColor::grey(double white, double alpha)
{
    return fromComponents({white, alpha});
}

VellColor VellColor::fromComponents(QList<double> components)
{
    VellColor color;
    color.m_components = std::move(components);
    return color;
}
