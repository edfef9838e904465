#pragma once

#include "QN7ItemKind.h"
#include "QN7ItemState.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One queue row as the views show it. Byte progress never travels in rows: each file has a
// progress object of its own (QN7UploadQueue::progressObject), so progress never rebuilds rows.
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
    // For a failed row, when the next attempt becomes due.
    std::optional<QDateTime> nextAttempt;

    bool operator==(const QN7UploadItem &) const = default;
};
