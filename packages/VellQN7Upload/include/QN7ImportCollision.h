#pragma once

#include <QList>
#include <QString>

#include <optional>

// What an import does with a dropped file whose name is already waiting in the upload folder,
// already claimed by another file of the same drop, or being uploaded. Stored by raw value.
enum class QN7ImportCollision {
    skip,      // "skip": leave the waiting file, do not import the dropped one
    replace,   // "replace": the dropped file takes the waiting file's place
    duplicate, // "duplicate": the dropped file is imported under a numbered name
};

QString rawValue(QN7ImportCollision policy);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<QN7ImportCollision> importCollisionFromRawValue(const QString &raw);
const QList<QN7ImportCollision> &allImportCollisions();
size_t qHash(QN7ImportCollision policy, size_t seed = 0) noexcept;
