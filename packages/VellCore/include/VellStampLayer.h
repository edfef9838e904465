#pragma once

#include "VellBackgroundAttrs.h"
#include "VellBorderAttrs.h"
#include "VellColor.h"
#include "VellShadowAttrs.h"

#include <QRectF>
#include <QString>

#include <optional>

struct VellStampLayer {
    QRectF frame;
    qint64 zindex = 0;
    // Which value the stamp shows ("filename", "date", "time", "groupcode", "package…", …).
    QString key;
    // For a date stamp, the name of a date format; read from the layer's string element.
    QString stringFormat;
    QString prefixString;
    bool hideExtension = false;
    bool hideImageNumber = false;
    QString fontName = QStringLiteral("Helvetica");
    double fontSize = 16;
    VellColor color = VellColor::opaqueBlack();
    QString textAlignment = QStringLiteral("left");
    double textOpacity = 1.0;
    double rotation = 0;
    bool autorotate = false;
    bool excludeFromPrintToFile = false;
    bool excludeFromPrintToPrinter = false;
    std::optional<VellShadowAttrs> shadow;
    std::optional<VellBorderAttrs> border;
    std::optional<VellBackgroundAttrs> background;

    bool operator==(const VellStampLayer &) const = default;

    // The date pattern (Unicode date-pattern syntax) of a named date format, compared exactly:
    // "shortDate", "abrevDate", "longDate".
    static std::optional<QString> namedDateFormat(const QString &name);
};
