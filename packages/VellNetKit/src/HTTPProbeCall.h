/*
 * Carries the state of a single request from address lookup through connecting, sending and
 * reading to one Result.
 */
#pragma once

#include "HTTPProbe.h"
#include "Once.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class QTcpSocket;

// One running HTTPProbe::get: owns its socket, its deadline and its collected bytes, and
// deletes itself once it has finished.
class HTTPProbeCall : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString host;
        quint16 port = 0;
        bool tls = false;
        QString path;
        // Empty for a request over the whole path; set when one interface is tested on its own.
        std::optional<QString> interfaceName;
        // Seconds: the DNS step multiplies the same configured figure by 1000 for its timer.
        double timeout = 5.0;
    };

    HTTPProbeCall(Request request, QObject *context, HTTPProbe::Completion completion);
    ~HTTPProbeCall() override;

    void start();

private:
    void addressesFound(const QStringList &addresses, const QString &error);
    void connectNext();
    void connectWritable();
    void connected(int fd);
    void sendRequest();
    void readChunks();
    void endOfStream(const std::optional<QString> &receiveError);
    void finish(HTTPProbe::Result result);
    void closePending();

    Request m_request;
    // Tells "no context was given" from "the context has died", as m_context is null in both
    // cases.
    bool m_hasContext = false;
    QPointer<QObject> m_context;
    HTTPProbe::Completion m_completion;
    std::shared_ptr<Once> m_once = std::make_shared<Once>();
    QElapsedTimer m_clock;
    QTimer m_deadline;
    QByteArray m_data;
    QStringList m_addresses;
    qsizetype m_nextAddress = 0;
    QString m_lastError;
    // -1 means no descriptor is held; 0 would be a valid one.
    int m_pendingFd = -1;
    QSocketNotifier *m_connectNotifier = nullptr;
    QTcpSocket *m_socket = nullptr;
    bool m_requestSent = false;
};
