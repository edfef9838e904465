/*
 * Keeps the latest events, newest first, and passes each new one to the open streams before
 * announcing it through didChange. A stream belongs to the caller of events(); the log holds a
 * plain pointer that the stream's destructor takes out again.
 */
#include "NetworkEventLog.h"

#include "NetworkEventStream.h"

NetworkEventLog::~NetworkEventLog() = default;

void NetworkEventLog::log(const NetworkEvent &event)
{
    const NetworkEventRecord record{QUuid::createUuid(), QDateTime::currentDateTime(), event};
    m_recent.prepend(record);
    Q_EMIT recentEventsChanged();
    if (m_recent.size() > capacity) {
        m_recent.resize(capacity);
        Q_EMIT recentEventsChanged();
    }
    // A stream destroyed by a reader during delivery leaves the list; walk a copy of it.
    const QList<NetworkEventStream *> streams = m_streams;
    for (NetworkEventStream *stream : streams) {
        // Compares the pointer only, so a stream destroyed earlier in this loop is skipped without
        // being touched.
        if (m_streams.contains(stream))
            stream->deliver(record);
    }
    Q_EMIT didChange(event);
}

std::unique_ptr<NetworkEventStream> NetworkEventLog::events()
{
    std::unique_ptr<NetworkEventStream> stream(new NetworkEventStream(this));
    m_streams.append(stream.get());
    return stream;
}

void NetworkEventLog::remove(NetworkEventStream *stream)
{
    m_streams.removeAll(stream);
}
