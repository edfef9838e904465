#pragma once

#include "QN7Entry.h"
#include "QN7FileIdentity.h"
#include "QN7UploadConfig.h"
#include "QN7Wire.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>

// A job the service took whose files could not then be moved into the done folder. The move is
// what failed, so what is tried again is the move alone, with the service's answer and the
// account and location the files went to, for as long as the files are the ones it took. It
// lives in memory only: a start after a stop cannot know, and sends such a file once more.
struct QN7AcceptedUpload {
    QStringList paths;           // the job's files, in the job's order
    QList<QN7FileIdentity> sent; // what each of them was when it went out
    QN7Wire::Response response;  // the service's answer
    QN7UploadConfig sentWith;    // the configuration it went out with: account, location
    QDateTime answeredAt;        // when the service answered

    // The files of `job` that the service took, as they are now; none when one cannot be looked at.
    static std::shared_ptr<const QN7AcceptedUpload> make(const QN7Job &job, const QList<QN7FileIdentity> &sent,
                                                         const QN7Wire::Response &response,
                                                         const QN7UploadConfig &sentWith, const QDateTime &answeredAt);

    // Whether `job` is still exactly the files the service took: the same files, each neither
    // replaced nor written since (device, inode, size, modification time).
    bool covers(const QN7Job &job) const;
};
