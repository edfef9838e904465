#pragma once

#include "VellBackgroundAttrs.h"
#include "VellBorderAttrs.h"
#include "VellColor.h"
#include "VellShadowAttrs.h"

#include <QRectF>
#include <QString>

#include <optional>

struct VellTextboxLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString string;
    QString fontName = QStringLiteral("Helvetica");
    double fontSize = 16;
    VellColor color = VellColor::opaqueBlack();
    QString textAlignment = QStringLiteral("left");
    double textOpacity = 1.0;
    double rotation = 0;
    bool autorotate = false;
    bool excludeFromPrintToFile = false;
    bool excludeFromPrintToPrinter = false;
    bool hasMovableFrame = false;
    bool hasReplaceableContent = false;
    std::optional<VellShadowAttrs> shadow;
    std::optional<VellBorderAttrs> border;
    std::optional<VellBackgroundAttrs> background;

    bool operator==(const VellTextboxLayer &) const = default;
};
