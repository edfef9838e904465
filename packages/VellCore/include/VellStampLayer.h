#pragma once

#include "VellTextStyle.h"

#include <QRectF>
#include <QString>

#include <optional>

// The text style's fields (font, colour, alignment, opacity, rotation, print exclusions, shadow,
// border, background) come from VellTextStyle, under the same names.
struct VellStampLayer : VellTextStyle {
    QRectF frame;
    qint64 zindex = 0;
    // Which value the stamp shows ("filename", "date", "time", "groupcode", "package…", …).
    QString key;
    // For a date stamp, the name of a date format; read from the layer's string element.
    QString stringFormat;
    QString prefixString;
    bool hideExtension = false;
    bool hideImageNumber = false;

    bool operator==(const VellStampLayer &) const = default;

    // The date pattern (Unicode date-pattern syntax) of a named date format, compared exactly:
    // "shortDate", "abrevDate", "longDate".
    static std::optional<QString> namedDateFormat(const QString &name);
};
