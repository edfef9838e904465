#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a move into the done folder does with a name that is already there. Stored by raw value.
enum class QN7DoneCollision {
    replace,  // "replace": the file already in the done folder is replaced
    keepBoth, // "keepBoth": the moved file gets a numbered name beside it
};

QString rawValue(QN7DoneCollision policy);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<QN7DoneCollision> doneCollisionFromRawValue(const QString &raw);
const QList<QN7DoneCollision> &allDoneCollisions();
size_t qHash(QN7DoneCollision policy, size_t seed = 0) noexcept;
