#pragma once

#include <QByteArray>
#include <QString>

// Writes a fixture file (creating its folder); false when anything fails.
bool writeTestFile(const QString &path, const QByteArray &bytes);
