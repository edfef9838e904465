#pragma once

#include <QColor>
#include <QPalette>

// The colours the network views give their texts and symbols: the palette's own text, the
// quieter secondary text, and the three signal colours, each tuned for a light and a dark
// palette so it stays readable on both.
enum class NetworkTint { primary, secondary, green, orange, red };

QColor networkTintColor(NetworkTint tint, const QPalette &palette);
