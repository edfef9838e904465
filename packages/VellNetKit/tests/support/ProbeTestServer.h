#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// A server on 127.0.0.1 for the probe tests: on every connection it reads until the end of the
// request head (unless it answers at once), waits replyDelayMs, writes reply and then closes or
// keeps the connection open, in plain TCP or, with a certificate, in TLS.
class ProbeTestServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ProbeTestServer(QObject *parent = nullptr);

    bool start();
    quint16 serverPort() const { return QTcpServer::serverPort(); }

    void useCertificate(const QString &certificatePath, const QString &keyPath);

    QByteArray reply;
    bool closeAfterReply = true;
    bool closeAtOnce = false;
    int replyDelayMs = 0;
    QList<QByteArray> requests;

    // Adds the CA to the process's default TLS configuration, so clients trust the servers.
    static void trustCertificateAuthority(const QString &caPath);
    // A port on 127.0.0.1 that nothing listens on (bound once, then released).
    static quint16 closedPort();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
