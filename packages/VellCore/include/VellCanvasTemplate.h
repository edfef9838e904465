#pragma once

#include <QString>
#include <QUuid>

// One template of a canvas under its role. The id is new at every read.
struct VellCanvasTemplate {
    QUuid id;
    QString role;
    QString filepath;

    bool operator==(const VellCanvasTemplate &) const = default;
};
