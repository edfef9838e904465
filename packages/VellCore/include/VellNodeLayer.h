/*
 * Same four fields as an image layer, but a distinct type so that VellLayer can tell them apart.
 */
#pragma once

#include <QRectF>
#include <QString>

struct VellNodeLayer {
    QRectF frame;
    qint64 zindex = 0;
    QString filepath;
    QString key;

    bool operator==(const VellNodeLayer &) const = default;
};
