#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

// What a photo detail view shows about one photo or movie. The host fills it per item; the extra
// rows can be read from the photo's sidecar property list (plistInfo). Sidecar values are outside
// text: views show them as plain text.
struct UnifiedPhotoInfo {
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row &) const = default;
    };

    // The three row groups of a sidecar, in the order the view shows them.
    struct SidecarRows {
        QList<Row> extraRows;
        QList<Row> compositeRows;
        QList<Row> colorRows;
        bool operator==(const SidecarRows &) const = default;
    };

    QString title;
    std::optional<QString> subtitle;
    std::optional<QSize> dimensions;
    std::optional<qint64> fileSize;
    std::optional<QString> fileType;
    std::optional<QDateTime> capturedDate;
    std::optional<QDateTime> modifiedDate;
    std::optional<double> duration; // seconds
    bool isRaw = false;
    QList<Row> extraRows;     // e-mail, code, account, location
    QList<Row> compositeRows; // template settings
    QList<Row> colorRows;     // colour settings

    // Never fails: a missing or unreadable file, or one that is no dictionary, gives three
    // empty lists.
    static SidecarRows plistInfo(const QString &sidecarPath);
    static QList<Row> compositeRowsFrom(const QMap<QString, QString> &settings);
    static QList<Row> colorRowsFrom(const QMap<QString, QString> &settings);
    // The entries whose value is text.
    static QMap<QString, QString> textEntries(const QVariantMap &dictionary);

    bool operator==(const UnifiedPhotoInfo &) const = default;
};
