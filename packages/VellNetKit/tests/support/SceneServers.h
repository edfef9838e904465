#pragma once

#include "InternetProbe.h"
#include "NetworkPath.h"
#include "ProbeTestServer.h"

// Servers on 127.0.0.1 that make an internet check come out online, behind a captive portal or
// without internet, for the view tests and the screenshots. The direct endpoint reports a
// public address from the documentation range.
struct SceneServers {
    enum class Scene { online, captivePortal, noInternet };

    ProbeTestServer portal; // plain HTTP, the expected page
    ProbeTestServer signIn; // plain HTTP, a sign-in page in its place
    ProbeTestServer https;  // TLS, 204
    ProbeTestServer wrong;  // TLS, 200 where 204 is expected
    ProbeTestServer direct; // TLS on the address certificate, a trace with ip=

    bool start(const QString &dataDir);
    // testEachInterface as given; the DNS host is localhost.
    InternetProbe::Configuration configuration(Scene scene, bool eachInterface = false) const;

    // A probe path of lo (as Ethernet, so per-interface checks really bind to it) and a Wi-Fi
    // interface that does not exist, whose own check fails at once.
    static NetworkPath loopbackAndMissingWiFi();
};
