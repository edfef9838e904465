#pragma once

#include "InternetCheckResult.h"

#include <QString>

class SettingsStore;

// One internet check: a path snapshot, four probes at once, the verdict from their outcomes.
class InternetProbe {
public:
    // The endpoints and options of one check. Made without arguments it holds the built-in public
    // endpoints; fromSettings() lets the settings store replace them.
    struct Configuration {
        double timeout = 5.0;
        QString captiveHost = QStringLiteral("captive.apple.com");
        QString captivePath = QStringLiteral("/hotspot-detect.html");
        QString captiveExpected = QStringLiteral("Success");
        QString httpsHost = QStringLiteral("www.google.com");
        QString httpsPath = QStringLiteral("/generate_204");
        qint64 httpsStatus = 204;
        QString directIP = QStringLiteral("1.1.1.1");
        QString directPath = QStringLiteral("/cdn-cgi/trace");
        QString dnsHost = QStringLiteral("www.debian.org");
        bool testEachInterface = true;
        // Ports are configurable only so that tests can reach servers on loopback.
        quint16 captivePort = 80;
        quint16 httpsPort = 443;
        quint16 directPort = 443;

        friend bool operator==(const Configuration &, const Configuration &) = default;

        // The default configuration with every endpoint the store holds in its place.
        static Configuration fromSettings(const SettingsStore &store);
    };

    // Settings keys of the endpoints.
    static const char *const captiveHostKey;
    static const char *const httpsHostKey;
    static const char *const directIPKey;
    static const char *const dnsHostKey;
    static const char *const captivePortKey;
    static const char *const httpsPortKey;
    static const char *const directPortKey;
};
