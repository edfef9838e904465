#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSize>
#include <QString>

#include <optional>

// One label-value line of a photo's facts.
struct PhotoInfoRow {
    QString label;
    QString value;
    bool operator==(const PhotoInfoRow &) const = default;
};

// What the detail view's drawer lists about one photo or movie. The host fills it (usually from
// the core's photo information record); every optional fact that is absent leaves its row out.
struct PhotoDetailInfo {
    QString title;
    std::optional<QString> subtitle;
    std::optional<QSize> dimensions;
    std::optional<qint64> fileSize;
    std::optional<QString> fileType;
    std::optional<QDateTime> capturedDate;
    std::optional<QDateTime> modifiedDate;
    std::optional<double> duration;
    bool isRaw = false;
    QList<PhotoInfoRow> extraRows;
    QList<PhotoInfoRow> compositeRows;
    QList<PhotoInfoRow> colorRows;

    bool operator==(const PhotoDetailInfo &) const = default;
};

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
QList<PhotoDetailLine> lines(const PhotoDetailInfo &info, const QLocale &locale = QLocale());

// "2.4 MB (2,412,345 bytes)".
QString fileSizeText(qint64 bytes, const QLocale &locale = QLocale());
QString dateText(const QDateTime &when, const QLocale &locale = QLocale());
} // namespace PhotoDetailText
