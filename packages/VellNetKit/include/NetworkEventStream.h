#pragma once

#include "NetworkEventRecord.h"

#include <QObject>
#include <QPointer>
#include <QQueue>

class NetworkEventLog;

// The records logged after the stream was opened, in order, in a queue of its own that nothing
// bounds: a slow reader loses nothing. Destroying the stream takes it off its log.
class NetworkEventStream : public QObject {
    Q_OBJECT
public:
    ~NetworkEventStream() override;

    bool hasNext() const { return !m_queue.isEmpty(); }
    qsizetype pending() const { return m_queue.size(); }
    // The oldest record not yet taken; call only when hasNext().
    NetworkEventRecord takeNext() { return m_queue.dequeue(); }

Q_SIGNALS:
    // A record was queued.
    void recordAvailable();

private:
    friend class NetworkEventLog;
    explicit NetworkEventStream(NetworkEventLog *log);
    void deliver(const NetworkEventRecord &record);

    QPointer<NetworkEventLog> m_log;
    QQueue<NetworkEventRecord> m_queue;
};
