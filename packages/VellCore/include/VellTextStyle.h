#pragma once

#include "VellBackgroundAttrs.h"
#include "VellBorderAttrs.h"
#include "VellColor.h"
#include "VellShadowAttrs.h"

#include <QString>

#include <optional>

// How a layer's text is drawn and printed: the fields a text box and a stamp share, kept in one
// record so that both read, compare and default them alike.
struct VellTextStyle {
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

    bool operator==(const VellTextStyle &) const = default;
};
