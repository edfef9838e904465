#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

// Which move put a job's files into the done folder, and when the service took them: what a
// done record keeps besides the account and location the files were sent to.
struct QN7MovedJob {
    // The move's identity, also in its move record: a start after a stop tells by it which done
    // records that move made. Null when none is known.
    QUuid move{};
    // When the service answered; invalid for a move reported as it ends (recorded at that time).
    QDateTime answeredAt{};

    bool operator==(const QN7MovedJob &) const = default;
};

Q_DECLARE_METATYPE(QN7MovedJob)
