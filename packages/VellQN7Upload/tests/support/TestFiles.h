#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestFiles {

// Writes a file, making its folders; a failure fails the running test.
void write(const QString &path, const QByteArray &bytes = "data");
// A file's bytes; empty when it cannot be read.
QByteArray read(const QString &path);
// The move records in a records folder that still name a job, by name (a spare names none).
QStringList moveRecordsIn(const QString &folder);

} // namespace TestFiles
