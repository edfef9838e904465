#pragma once

#include "QN7ItemKind.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>

// Monotonic time in nanoseconds (steady clock); every interval of the engine is measured in it.
using QN7Nanos = qint64;
QN7Nanos qn7MonotonicNow();

// One listed media file of the upload folder.
struct QN7Entry {
    static constexpr qint64 unknownTime = std::numeric_limits<qint64>::min();

    QString path; // absolute, cleaned: the identity in every map and set
    QString rel;  // path below the upload folder, "/"-separated; the name when outside it
    QN7ItemKind kind = QN7ItemKind::photo;
    QString code;               // customer code
    qint64 size = -1;           // bytes, -1 when unknown
    qint64 mdate = unknownTime; // modification time, ns since the epoch; unknownTime when unknown
    QString name;               // last path component
    QString pairKey;            // "" for a photo, rel lower-cased for a movie, rel less its last extension
                                // lower-cased for a movie thumbnail
    QString relKey;             // rel in composed (NFC) form: what the path order compares
    bool relKeyWide = false;    // relKey holds surrogates or private-use characters, where
                                // UTF-16 order and code point order differ

    bool operator==(const QN7Entry &) const = default;

    // Builds an entry for a file at `path` whose kind is already known.
    static QN7Entry make(const QString &path, const QString &rel, QN7ItemKind kind, qint64 size, qint64 mdate,
                         const QString &name = {});

    // The path order: code point order of the composed relative paths.
    static bool relLess(const QString &a, const QString &b);
    static bool relLess(const QN7Entry &a, const QN7Entry &b);
};

// Its strings move with it: a growing list of entries moves its memory instead of copying each
// entry (a first listing of 100,000 files grows its list many times).
Q_DECLARE_TYPEINFO(QN7Entry, Q_RELOCATABLE_TYPE);

// Size and modification time as first seen together, and since when.
struct QN7SizeRecord {
    qint64 size = -1;
    qint64 mdate = QN7Entry::unknownTime;
    QN7Nanos since = 0;
    bool operator==(const QN7SizeRecord &) const = default;
};

// One upload: a photo, or a movie with its paired thumbnail.
struct QN7Job {
    QN7Entry primary;
    std::optional<QN7Entry> thumbnail;
    QList<QN7Entry> files() const;
    const QString &key() const { return primary.path; }
    bool operator==(const QN7Job &) const = default;
};
