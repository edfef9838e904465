/*
 * Keeps paths and identities as two lists paired by index and compares a job with them by
 * position, so the same files in another order do not match.
 */
#include "QN7AcceptedUpload.h"

std::shared_ptr<const QN7AcceptedUpload> QN7AcceptedUpload::make(const QN7Job &job, const QList<QN7FileIdentity> &sent,
                                                                 const QN7Wire::Response &response,
                                                                 const QN7UploadConfig &sentWith,
                                                                 const QDateTime &answeredAt)
{
    auto accepted = std::make_shared<QN7AcceptedUpload>();
    const QList<QN7Entry> files = job.files();
    for (qsizetype i = 0; i < files.size(); ++i) {
        accepted->paths << files.at(i).path;
        // Paired by position, so used only with one identity per file: two for three files sets
        // both aside and looks at all three on disk.
        if (sent.size() == files.size()) {
            accepted->sent << sent.at(i);
        } else if (const std::optional<QN7FileIdentity> now = QN7FileIdentity::ofPath(files.at(i).path)) {
            // The uploader did not say what went out: the file as the failed move left it.
            accepted->sent << *now;
        } else {
            return nullptr;
        }
    }
    accepted->response = response;
    accepted->sentWith = sentWith;
    accepted->answeredAt = answeredAt;
    return accepted;
}

bool QN7AcceptedUpload::covers(const QN7Job &job) const
{
    const QList<QN7Entry> files = job.files();
    if (files.size() != paths.size())
        return false;
    // A file that is gone gives none, which equals no stored identity; sent.at(i) exists because
    // make adds one per path or returns null.
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files.at(i).path != paths.at(i) || QN7FileIdentity::ofPath(paths.at(i)) != sent.at(i))
            return false;
    return true;
}
