/*
 * Adjusts the standard light style for the toolbar's lights.
 */
#include "ToolbarLightStyle.h"

StatusLightStyle toolbarLightStyle()
{
    StatusLightStyle style = StatusLightStyle::standard();
    style.readyColor = QColor(52, 199, 89);
    style.shadow = false;
    return style;
}
