#pragma once

#include <QString>

// The level of a line the station hands to its log function; the station never writes to the
// log facade itself.
enum class QN7UploadLogLevel { info, error };

inline QString toString(QN7UploadLogLevel level)
{
    return level == QN7UploadLogLevel::info ? QStringLiteral("info") : QStringLiteral("error");
}
