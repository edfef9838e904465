#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// Further settings as (name, value) pairs in document order; a name may repeat.
using VellNamedValues = QList<std::pair<QString, QString>>;

// Where a canvas's output goes: a printer or a file. The id is new at every read.
struct VellCanvasDestination {
    enum class Kind { printer, filepath };

    QUuid id;
    Kind kind = Kind::filepath;
    std::optional<QString> queue;
    std::optional<QString> model;
    std::optional<QString> papersize;
    std::optional<QString> gravity;
    std::optional<qint64> copies;
    std::optional<QString> filepath;
    VellNamedValues extras;

    bool operator==(const VellCanvasDestination &) const = default;

    // "printer" or "filepath", compared exactly.
    static std::optional<Kind> kindFromRaw(const QString &raw);
    static QString rawText(Kind kind);
};
