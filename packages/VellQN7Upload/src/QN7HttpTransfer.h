#pragma once

#include "QN7HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <functional>

// Carries calls from the client's transfer thread to the object that started a transfer, on that
// object's thread, for as long as it wants them: close() (from the object's own thread, at the
// latest in its destructor) guarantees that nothing is posted to it afterwards.
class QN7Mailbox {
public:
    explicit QN7Mailbox(QObject *receiver) : m_receiver(receiver) {}

    void post(std::function<void()> call)
    {
        QMutexLocker locker(&m_lock);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
    }
    void close()
    {
        QMutexLocker locker(&m_lock);
        m_receiver = nullptr;
    }

private:
    QMutex m_lock;
    QObject *m_receiver;
};

// One request for QN7HttpClient. The callbacks run on the client's transfer thread; finished runs
// exactly once, unless the transfer was cancelled first.
struct QN7HttpTransfer {
    QUrl url;
    QList<QByteArray> headers; // "Name: value"; "Name:" removes a header libcurl would add
    // The body, pulled while it is sent (a POST of bodySize bytes); none: a GET.
    std::function<qint64(char *buffer, qint64 max)> readBody;
    qint64 bodySize = 0;
    int idleTimeoutMs = 120 * 1000;
    int totalTimeoutMs = 1200 * 1000;
    qint64 maxAnswerBytes = 1024 * 1024;

    std::function<void(qint64 sent, qint64 total)> progress;
    std::function<void(const QN7HttpClient::Answer &answer)> finished;
};
