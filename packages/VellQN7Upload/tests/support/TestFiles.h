#pragma once

#include <QByteArray>
#include <QString>

namespace TestFiles {

// Writes a file, making its folders; a failure fails the running test.
void write(const QString &path, const QByteArray &bytes = "data");

}
