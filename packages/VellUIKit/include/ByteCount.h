#pragma once

#include <QLocale>
#include <QString>

// The one way byte counts are written for people: decimal units ("1.5 MB", "812 bytes"), in the
// given locale (the user's by default). Every view that shows a size or a speed uses it, so the
// same size never reads two ways on one screen.
class ByteCount {
public:
    static QString text(qint64 bytes, const QLocale &locale = QLocale());
};
