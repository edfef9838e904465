#include "SceneServers.h"

bool SceneServers::start(const QString &dataDir)
{
    ProbeTestServer::trustCertificateAuthority(dataDir + QStringLiteral("/ca.pem"));
    for (ProbeTestServer *server : {&https, &wrong})
        server->useCertificate(dataDir + QStringLiteral("/localhost.pem"), dataDir + QStringLiteral("/localhost.key"));
    direct.useCertificate(dataDir + QStringLiteral("/address.pem"), dataDir + QStringLiteral("/address.key"));
    portal.reply = "HTTP/1.1 200 OK\r\n\r\n<HTML><BODY>Success</BODY></HTML>";
    signIn.reply = "HTTP/1.1 200 OK\r\n\r\n<html>Please sign in</html>";
    https.reply = "HTTP/1.1 204 No Content\r\n\r\n";
    wrong.reply = "HTTP/1.1 200 OK\r\n\r\n";
    direct.reply = "HTTP/1.1 200 OK\r\n\r\nfl=1\nip=203.0.113.7\nts=1\n";
    return portal.start() && signIn.start() && https.start() && wrong.start() && direct.start();
}

InternetProbe::Configuration SceneServers::configuration(Scene scene, bool eachInterface) const
{
    InternetProbe::Configuration c;
    c.timeout = 3;
    c.captiveHost = QStringLiteral("127.0.0.1");
    c.httpsHost = QStringLiteral("localhost");
    c.directIP = QStringLiteral("127.0.0.1");
    c.dnsHost = QStringLiteral("localhost");
    c.testEachInterface = eachInterface;
    const quint16 closed = ProbeTestServer::closedPort();
    switch (scene) {
    case Scene::online:
        c.captivePort = portal.serverPort();
        c.httpsPort = https.serverPort();
        c.directPort = direct.serverPort();
        break;
    case Scene::captivePortal:
        c.captivePort = signIn.serverPort();
        c.httpsPort = closed;
        c.directPort = direct.serverPort();
        break;
    case Scene::noInternet:
        c.captivePort = closed;
        c.httpsPort = wrong.serverPort();
        c.directPort = closed;
        break;
    }
    return c;
}
