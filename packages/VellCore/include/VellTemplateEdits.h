#pragma once

#include "VellBackgroundAttrs.h"
#include "VellBorderAttrs.h"
#include "VellColor.h"
#include "VellShadowAttrs.h"

#include <QString>

#include <optional>

namespace VellTemplateSerializer {

// Text style changes shared by text boxes and stamps; an absent field leaves the file as it is.
struct StyleEdits {
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<VellColor> color;
    std::optional<QString> textAlignment;
    std::optional<double> rotation;
    std::optional<VellShadowAttrs> shadow;
    std::optional<VellBorderAttrs> border;
    std::optional<VellBackgroundAttrs> background;

    bool operator==(const StyleEdits &) const = default;
};

// Changes for one text-box layer; an absent field leaves the file as it is.
struct TextboxEdits : StyleEdits {
    std::optional<QString> string;

    bool operator==(const TextboxEdits &) const = default;
};

// Changes for one stamp layer; an absent field leaves the file as it is.
struct StampEdits : StyleEdits {
    std::optional<QString> key;
    std::optional<QString> stringFormat;
    std::optional<QString> prefixString;
    std::optional<bool> hideExtension;
    std::optional<bool> hideImageNumber;

    bool operator==(const StampEdits &) const = default;
};

} // namespace VellTemplateSerializer
