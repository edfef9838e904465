#pragma once

#include "ProbeTestServer.h"

// The two HTTPS servers of the monitor and checker tests, on 127.0.0.1 with the test CA trusted:
// fast answers 204 at once (online), slow answers 200 after replyDelayMs (no internet).
struct CheckServers {
    ProbeTestServer fast;
    ProbeTestServer slow;

    bool start(const QString &dataDir);
};
