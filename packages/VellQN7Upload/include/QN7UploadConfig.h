#pragma once

#include "QN7DoneCollision.h"
#include "QN7ImportCollision.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where the upload engine sends, as whom, from which folders and at which pace. A plain value:
// the station builds it from its settings, the queue keeps it and every job takes a copy.
// The 19 fields are in declaration order, which is also the order of aggregate construction
// and of the encoded form (one table in the source pairs each field with its coding key).
struct QN7UploadConfig {
    QUrl baseURL;
    QString account;
    QString locationID;
    // The service key value. It travels only inside the data.xml part: never log it, use
    // logDescription() for a loggable summary.
    QString keypw;
    QString photoPath = QStringLiteral("upload");
    QString moviePath = QStringLiteral("upload/video");
    QString photoPartName = QStringLiteral("imgfile");
    QString moviePartName = QStringLiteral("videofile");
    QStringList movieExtensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    int maxConcurrentPhotos = 4;
    int maxConcurrentMovies = 2;
    QUrl forUploadFolder;
    QUrl doneFolder;
    double retryDelaySeconds = 30.0;
    double stableSeconds = 2.0;
    double scanIntervalSeconds = 3.0;
    double minRescanSeconds = 0.5;
    QN7ImportCollision importCollision = QN7ImportCollision::duplicate;
    QN7DoneCollision doneCollision = QN7DoneCollision::keepBoth;

    bool operator==(const QN7UploadConfig &other) const = default;

    // The URL a job posts to: baseURL with every non-empty "/"-separated piece of moviePath
    // (isMovie) or photoPath appended as one path component.
    QUrl endpoint(bool isMovie) const;

    // Whether a server is set: baseURL's host is not under the reserved top-level name
    // "invalid" (the built-in placeholder upload.qn7.invalid), which no resolver may be asked
    // for. An empty or malformed address counts as set; its fault is told where it is used.
    bool hasServer() const;
    static bool isReservedHost(const QString &host);
    // What the station says while there is no server to send to.
    static QString noServerText();

    // Plain-HTTP URL of the service's upload host. Nothing reads it at run time: the station's
    // base URL comes from its own settings default.
    static const QUrl &defaultBaseURL();

    // The coded form: a JSON object with every key of codingKeys(), written in that order.
    QByteArray encode() const;
    // Every key is required and must have its type; on failure returns none and, when asked,
    // says which key was wrong.
    static std::optional<QN7UploadConfig> decode(const QByteArray &json, QString *error = nullptr);
    // The coding keys, exactly the field names, in field order.
    static const QStringList &codingKeys();
    // The field index (0..18) of a coding key; keys have no integer form.
    static std::optional<int> codingKey(const QString &name);
    static std::optional<int> codingKey(int) { return std::nullopt; }

    // A one-line summary for log lines and diagnostics; the key value is masked.
    QString logDescription() const;
};
