#pragma once

#include "StatusLightStyle.h"

// The look both lights of the main window's toolbar share: a green ready light, flat on the bar.
StatusLightStyle toolbarLightStyle();
