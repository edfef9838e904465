#pragma once

#include "VellTemplateOrientation.h"

#include <QString>

#include <optional>

// Landscape and portrait variants of one template, told apart by the last word of the file name
// ("Card_ls.xml", "Card_prt.xml", "Card P.xml").
namespace VellTemplatePair {

struct Parsed {
    QString stem;
    VellTemplateOrientation orientation = VellTemplateOrientation::neutral;
    bool operator==(const Parsed &) const = default;
};

// The stem without its orientation word, and the orientation, of a file path.
Parsed parse(const QString &filePath);

// The sibling file of the wanted orientation (or a neutral one), or none.
std::optional<QString> findSibling(const QString &currentPath, VellTemplateOrientation desired);

} // namespace VellTemplatePair
