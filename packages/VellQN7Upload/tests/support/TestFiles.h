#pragma once

#include <QByteArray>
#include <QString>

namespace TestFiles {

// Writes a file, making its folders; a failure fails the running test.
void write(const QString &path, const QByteArray &bytes = "data");
// A file's bytes; empty when it cannot be read.
QByteArray read(const QString &path);

} // namespace TestFiles
