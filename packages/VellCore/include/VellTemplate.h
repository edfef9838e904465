#pragma once

#include "VellLayer.h"

#include <QList>
#include <QSizeF>

#include <optional>

struct VellTemplatePlaces;

// One composition for print: a canvas size and its layers in document order.
struct VellTemplate {
    QSizeF size;
    QList<VellLayer> layers;

    bool operator==(const VellTemplate &) const = default;

    // Reads the template at a path; none for an empty path, a missing file or a failed read.
    static std::optional<VellTemplate> load(const QString &path);

    // The sample template, looked up and read once per process (also when nothing was found).
    static const std::optional<VellTemplate> &sample();
    // The uncached lookup behind sample(), over the given places; leaves a debug trail under "vell".
    static std::optional<VellTemplate> lookUpSample(const VellTemplatePlaces &places);
};
