#include "CheckServers.h"

bool CheckServers::start(const QString &dataDir)
{
    ProbeTestServer::trustCertificateAuthority(dataDir + QStringLiteral("/ca.pem"));
    for (ProbeTestServer *server : {&fast, &slow})
        server->useCertificate(dataDir + QStringLiteral("/localhost.pem"), dataDir + QStringLiteral("/localhost.key"));
    fast.reply = "HTTP/1.1 204 No Content\r\n\r\n";
    slow.reply = "HTTP/1.1 200 OK\r\n\r\n";
    // Long enough that a fast check started after a slow one still ends first on a loaded machine.
    slow.replyDelayMs = 1200;
    return fast.start() && slow.start();
}
