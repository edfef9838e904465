#pragma once

#include <QMetaType>
#include <QtGlobal>

// Byte progress of one upload: bytes of the request body sent so far and the body's size.
struct QN7Progress {
    qint64 bytesSent = 0;
    qint64 totalBytes = 0;

    // Share of the body sent: 0 when the size is unknown (0 or less), never above 1.
    double fraction() const
    {
        if (totalBytes <= 0)
            return 0.0;
        const double f = double(bytesSent) / double(totalBytes);
        return f > 1.0 ? 1.0 : f;
    }

    bool operator==(const QN7Progress &) const = default;
};

Q_DECLARE_METATYPE(QN7Progress)
