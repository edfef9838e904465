#pragma once

#include <QString>

#include <optional>

// How a graphic fills its frame.
enum class VellGravity { fill, resizeAspect, resizeAspectFill };

// "resizeaspect" and "resizeaspectfill" in any letter case; every other text (empty and absent
// included) means fill.
VellGravity vellGravityFromText(const std::optional<QString> &text);
