#pragma once

#include "NetworkEventRecord.h"

#include <QList>
#include <QObject>

#include <memory>

class NetworkEventStream;

// The network monitor's event log: the 50 newest records, newest first, every open stream, and
// a signal per event. Main thread only.
class NetworkEventLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype capacity = 50;
    // The name under which the event is announced, and the key that carries it.
    static constexpr const char *didChangeNotification = "VellNetKit.NetworkStatus.didChange";
    static constexpr const char *eventKey = "event";

    using QObject::QObject;
    ~NetworkEventLog() override;

    const QList<NetworkEventRecord> &recentEvents() const { return m_recent; }
    void log(const NetworkEvent &event);
    // A new stream of the records logged from now on; it leaves the log when destroyed.
    std::unique_ptr<NetworkEventStream> events();
    qsizetype streamCount() const { return m_streams.size(); }

Q_SIGNALS:
    void recentEventsChanged();
    void didChange(const NetworkEvent &event);

private:
    friend class NetworkEventStream;
    void remove(NetworkEventStream *stream);

    QList<NetworkEventRecord> m_recent;
    QList<NetworkEventStream *> m_streams;
};
