#pragma once

#include "VellParseError.h"

#include <QByteArray>
#include <QString>

// Canvas and package files are outside input: any bytes either read or fail with VellParseError.
template <typename Reader> int fuzzReader(const uint8_t *data, size_t size, const QString &sourcePath)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        (void)Reader().parseData(bytes, sourcePath);
    } catch (const VellParseError &error) {
        (void)error.description();
    }
    return 0;
}
