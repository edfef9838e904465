#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A small forwarding HTTP proxy for tests on 127.0.0.1: it takes requests in absolute form
// ("POST http://host:port/path HTTP/1.1"), records their request lines, and passes each on to its
// server in origin form over a connection of its own, then copies bytes both ways until either
// side closes. Lives on the thread that made it; the test drives that thread's event loop.
class TestHttpProxy : public QObject {
    Q_OBJECT

public:
    explicit TestHttpProxy(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>", for http_proxy.
    QUrl url() const;
    // The request lines as the client sent them to the proxy.
    QList<QByteArray> requestLines() const { return m_requestLines; }

private:
    void onNewConnection();

    QTcpServer *m_server = nullptr;
    QList<QByteArray> m_requestLines;
};
