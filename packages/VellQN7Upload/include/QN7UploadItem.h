#pragma once

#include "QN7ItemKind.h"
#include "QN7ItemState.h"
#include "QN7Progress.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One queue row as the views show it.
struct QN7UploadItem {
    // The file's absolute path in the upload folder, its identity; for a done row the path the
    // file got in the done folder.
    QString id;
    // The file's name; for a done row the name it had in the upload folder.
    QString fileName;
    QN7ItemKind kind = QN7ItemKind::photo;
    QString code;
    QN7ItemState state;
    // When a job that carried this file last started.
    std::optional<QDateTime> lastAttempt;
    // Always none in the rows: a file's byte progress reaches its view only through its
    // progress object, so progress never changes the rows.
    std::optional<QN7Progress> progress;
    // For a failed row, when the next attempt becomes due.
    std::optional<QDateTime> nextAttempt;

    bool operator==(const QN7UploadItem &) const = default;
};

#include <QMetaType>
Q_DECLARE_METATYPE(QN7UploadItem)
