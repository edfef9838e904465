/*
 * Queues the records its log delivers, signals after each one, and leaves the log when destroyed.
 */
#include "NetworkEventStream.h"

#include "NetworkEventLog.h"

NetworkEventStream::NetworkEventStream(NetworkEventLog *log) : m_log(log) {}

NetworkEventStream::~NetworkEventStream()
{
    if (m_log)
        m_log->remove(this);
}

void NetworkEventStream::deliver(const NetworkEventRecord &record)
{
    m_queue.enqueue(record);
    Q_EMIT recordAvailable();
}
