#pragma once

#include "VellBackgroundAttrs.h"
#include "VellBorderAttrs.h"
#include "VellColor.h"
#include "VellShadowAttrs.h"

#include <QString>

#include <optional>

namespace VellTemplateSerializer {

// Changes for one text-box layer; an absent field leaves the file as it is.
struct TextboxEdits {
    std::optional<QString> string;
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<VellColor> color;
    std::optional<QString> textAlignment;
    std::optional<double> rotation;
    std::optional<VellShadowAttrs> shadow;
    std::optional<VellBorderAttrs> border;
    std::optional<VellBackgroundAttrs> background;

    bool operator==(const TextboxEdits &) const = default;
};

// Changes for one stamp layer; an absent field leaves the file as it is.
struct StampEdits {
    std::optional<QString> key;
    std::optional<QString> stringFormat;
    std::optional<QString> prefixString;
    std::optional<bool> hideExtension;
    std::optional<bool> hideImageNumber;
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<VellColor> color;
    std::optional<QString> textAlignment;
    std::optional<double> rotation;
    std::optional<VellShadowAttrs> shadow;
    std::optional<VellBorderAttrs> border;
    std::optional<VellBackgroundAttrs> background;

    bool operator==(const StampEdits &) const = default;
};

}
