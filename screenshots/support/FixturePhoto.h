#pragma once

#include <QColor>
#include <QString>

// A small real JPEG for the fixture folders of the screenshot programs: a diagonal gradient
// between two colours with a light disc whose place follows the seed. Folders on the way are
// made.
void writeFixturePhoto(const QString &path, const QColor &from, const QColor &to, int seed);
