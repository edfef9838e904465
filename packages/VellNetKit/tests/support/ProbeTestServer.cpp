/*
 * Accepts loopback connections and answers with canned bytes once a whole request head has come
 * in, or hangs up at once if told to. Tests set the public fields and, for TLS, the certificate
 * before a client connects, as incomingConnection() reads them while it sets up and serves the
 * socket. Sockets are children of the server and delete themselves on disconnect.
 */
#include "ProbeTestServer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

ProbeTestServer::ProbeTestServer(QObject *parent) : QTcpServer(parent) {}

bool ProbeTestServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void ProbeTestServer::useCertificate(const QString &certificatePath, const QString &keyPath)
{
    QFile cert(certificatePath);
    QFile key(keyPath);
    if (cert.open(QIODevice::ReadOnly))
        m_certificate = QSslCertificate(&cert, QSsl::Pem);
    if (key.open(QIODevice::ReadOnly))
        m_key = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
}

void ProbeTestServer::trustCertificateAuthority(const QString &caPath)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(caPath, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Port 0 lets the system choose a free port; the number is read before close(), after which
// serverPort() gives 0.
quint16 ProbeTestServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void ProbeTestServer::incomingConnection(qintptr descriptor)
{
    const bool tls = !m_certificate.isNull();
    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (closeAtOnce) {
        socket->disconnectFromHost();
        return;
    }
    auto answer = [this, socket] {
        // The socket is the timer's context, so a delayed reply is dropped if the socket is gone
        // by then.
        QTimer::singleShot(replyDelayMs, socket, [this, socket] {
            socket->write(reply);
            if (closeAfterReply)
                socket->disconnectFromHost();
        });
    };
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, answer] {
        // Tested before appending, so bytes after the first full head trigger no second answer.
        // The whole buffer is searched because the blank line may be split between reads.
        const bool complete = head->contains("\r\n\r\n");
        *head += socket->readAll();
        if (!complete && head->contains("\r\n\r\n")) {
            requests << *head;
            answer();
        }
    });
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        ssl->setLocalCertificate(m_certificate);
        ssl->setPrivateKey(m_key);
        ssl->startServerEncryption();
    }
}
