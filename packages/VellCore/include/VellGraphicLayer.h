/*
 * A graphic's placement, file and fill mode, compared field by field; by default it fills its
 * frame and both flags are off.
 */
#pragma once

#include "VellGravity.h"

#include <QRectF>
#include <QString>

struct VellGraphicLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString filepath;
    VellGravity gravity = VellGravity::fill;
    bool hasMovableFrame = false;
    bool hasReplaceableContent = false;

    bool operator==(const VellGraphicLayer &) const = default;
};
