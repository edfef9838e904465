#pragma once

#include "VellCanvasDestination.h"
#include "VellCanvasTemplate.h"

#include <QUrl>

// One print product: its templates, what to print and where the output goes.
struct VellCanvas {
    // The file it was read from (for a canvas inside a package: the package file).
    QUrl id;
    QString name;
    std::optional<QString> canvasURL;
    QList<VellCanvasTemplate> templates;
    QString whatToPrint;
    QString photoEffect;
    QList<VellCanvasDestination> destinations;
    VellNamedValues extras;

    bool operator==(const VellCanvas &) const = default;
};
