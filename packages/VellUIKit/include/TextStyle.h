#pragma once

#include <QFont>

// Named text sizes relative to the application font, which stands for "body": the views ask for
// "caption" or "callout" and stay in proportion when the desktop's font size changes.
enum class TextStyle { body, callout, subheadline, footnote, caption, caption2 };

// The application font (or base) at the style's size, with the given weight.
QFont textStyleFont(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont textStyleFont(TextStyle style, const QFont &base, QFont::Weight weight = QFont::Normal);
