#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// Which set, account and location one done file was sent for, and when that was recorded.
struct QN7DoneRecord {
    QString setID;
    QString account;
    QString locationID;
    QDateTime uploadedAt;
    // The move that put the file into done (null for a record of an older build, or made without
    // one): a start after a stop tells by it that the move's records were made.
    QUuid move{};

    // "account / locationID": how the done list and the account choices name the destination.
    QString label() const;

    bool operator==(const QN7DoneRecord &) const = default;
};
