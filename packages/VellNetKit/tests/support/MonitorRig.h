#pragma once

#include "FakePathSource.h"
#include "FakeWiFiSource.h"
#include "InternetProbe.h"
#include "LocalNetworkInfo.h"
#include "NetworkStatus.h"

#include <QList>

// A network monitor on sources the test drives: the local path and Wi-Fi name it follows, and a
// probe path whose one interface is lo, so its checks stay on loopback.
struct MonitorRig {
    FakePathSource networkPath;
    FakeWiFiSource wifi;
    FakePathSource probePath;
    LocalNetworkInfo info;
    NetworkStatus status;

    // Settle delay 100 ms, no quiet re-checks, not started.
    explicit MonitorRig(const InternetProbe::Configuration &configuration);

    // Every endpoint on loopback: the captive and direct ones closed, https on the given port,
    // so the https reply alone decides the verdict.
    static InternetProbe::Configuration loopbackConfiguration(quint16 httpsPort);
    static NetworkPath pathOf(PrimaryNetworkKind kind);

    // Starts the monitor and lets the starting path report and its refresh through.
    void start();
    QList<NetworkEvent> events() const;
    // A new path and Wi-Fi name; returns once the monitor has applied the refreshed snapshot.
    void setNetwork(PrimaryNetworkKind kind, std::optional<QString> ssid = {});
    bool waitIdle();
};
