#pragma once

#include <QDateTime>
#include <QString>

// Which set, account and location one done file was sent for, and when that was recorded.
struct QN7DoneRecord {
    QString setID;
    QString account;
    QString locationID;
    QDateTime uploadedAt;

    // "account / locationID": how the done list and the account choices name the destination.
    QString label() const;

    bool operator==(const QN7DoneRecord &) const = default;
};
