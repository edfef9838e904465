/*
 * Each accepted client gets an upstream socket and a heap buffer for the start of its request.
 * Bytes collect in that buffer until the request line is whole; the line then names the server to
 * connect to and is rewritten. Once the upstream is connected the buffer is flushed and later
 * bytes are copied unchanged in both directions.
 */
#include "TestHttpProxy.h"

#include <QTcpServer>
#include <QTcpSocket>

TestHttpProxy::TestHttpProxy(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpProxy::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void TestHttpProxy::onNewConnection()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        // The upstream socket is the client's child, so deleting the client ends both ends of the
        // pair.
        auto *upstream = new QTcpSocket(client);
        auto *head = new QByteArray;
        connect(client, &QObject::destroyed, [head] { delete head; });
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, head] {
            // From here on bytes are not parsed, so a second request on the same connection is
            // neither rewritten nor recorded.
            if (upstream->state() == QAbstractSocket::ConnectedState) {
                upstream->write(client->readAll());
                return;
            }
            head->append(client->readAll());
            if (upstream->state() != QAbstractSocket::UnconnectedState)
                return; // goes with the head once connected
            const qsizetype lineEnd = head->indexOf("\r\n");
            if (lineEnd < 0)
                return;
            const QByteArray line = head->left(lineEnd);
            const QList<QByteArray> words = line.split(' ');
            const QUrl target(QString::fromLatin1(words.value(1)));
            if (words.size() != 3 || !target.isValid() || target.host().isEmpty()) {
                client->abort();
                return;
            }
            m_requestLines.append(line);
            QByteArray originForm = target.path(QUrl::FullyEncoded).toLatin1();
            if (target.hasQuery())
                originForm += '?' + target.query(QUrl::FullyEncoded).toLatin1();
            head->replace(0, lineEnd, words[0] + ' ' + originForm + ' ' + words[2]);
            connect(upstream, &QTcpSocket::connected, client, [upstream, head] {
                upstream->write(*head);
                head->clear();
            });
            upstream->connectToHost(target.host(), quint16(target.port(80)));
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    }
}
