/*
 * Runs five canned servers and hands out probe configurations that point at the ones a scene
 * needs. start() must come first: configuration() copies the ports the system assigned, and a
 * server that is not listening reports 0.
 */
#include "SceneServers.h"

#include "MonitorRig.h"

// Replies and certificates are set before listening; the result is false as soon as one server
// cannot listen.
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
    const quint16 closed = ProbeTestServer::closedPort();
    // Starts from closed captive and direct ports and opens what the scene needs. A captive portal
    // has the sign-in page, a closed https port and a working direct endpoint; no internet has
    // only the https server that answers 200 instead of 204.
    InternetProbe::Configuration c =
        MonitorRig::loopbackConfiguration(scene == Scene::online          ? https.serverPort()
                                          : scene == Scene::captivePortal ? closed
                                                                          : wrong.serverPort());
    c.testEachInterface = eachInterface;
    if (scene == Scene::online)
        c.captivePort = portal.serverPort();
    if (scene == Scene::captivePortal)
        c.captivePort = signIn.serverPort();
    if (scene != Scene::noInternet)
        c.directPort = direct.serverPort();
    return c;
}

NetworkPath SceneServers::loopbackAndMissingWiFi()
{
    return {true,
            {{QStringLiteral("lo"), NetworkPath::InterfaceType::wiredEthernet},
             {QStringLiteral("vellnone0"), NetworkPath::InterfaceType::wifi}},
            false,
            false};
}
