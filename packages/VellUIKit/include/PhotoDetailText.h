#pragma once

#include "UnifiedPhotoInfo.h"

#include <QList>
#include <QLocale>
#include <QString>

// The drawer's lines in order: plain rows, section headers, and indented rows under a header.
struct PhotoDetailLine {
    enum class Kind { Row, Header, IndentedRow };
    Kind kind = Kind::Row;
    QString label;
    QString value;
    bool operator==(const PhotoDetailLine &) const = default;
};

namespace PhotoDetailText {
// "m:ss" of a duration rounded to whole seconds (halves away from zero); minutes never carry into
// hours. Empty for a duration that is not positive, not finite, or too large to count in whole
// seconds: such a duration shows no row.
QString durationText(double seconds);

// The drawer's lines for info, in the order people read them. Dates and numbers in locale.
QList<PhotoDetailLine> lines(const UnifiedPhotoInfo &info, const QLocale &locale = QLocale());

// "2.4 MB (2,412,345 bytes)".
QString fileSizeText(qint64 bytes, const QLocale &locale = QLocale());
QString dateText(const QDateTime &when, const QLocale &locale = QLocale());
} // namespace PhotoDetailText
