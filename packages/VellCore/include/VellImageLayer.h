/*
 * An image's frame, stacking index, key and file path, compared field by field.
 */
#pragma once

#include <QRectF>
#include <QString>

struct VellImageLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString key;
    QString filepath;

    bool operator==(const VellImageLayer &) const = default;
};
