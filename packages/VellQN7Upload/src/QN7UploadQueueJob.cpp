// Jobs: start, end, and the move of sent files into the done folder.

#include "QN7UploadQueue.h"

void QN7UploadQueue::startJob(const Job &job)
{
    m_attemptedThisPass.insert(job.key());
    m_inFlight.insert(job.key(), ++m_jobSerial);
    m_inFlightKinds.insert(job.key(), job.primary.kind);
}

void QN7UploadQueue::updateRate(Nanos) {}
void QN7UploadQueue::dropProgressObject(const QString &) {}
void QN7UploadQueue::pruneProgressObjects() {}
