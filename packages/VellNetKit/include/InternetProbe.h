#pragma once

#include "HTTPProbe.h"
#include "InternetCheckResult.h"
#include "NetworkPath.h"
#include "NetworkPathSource.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class SettingsStore;

// One internet check: a path snapshot, four probes at once, the verdict from their outcomes,
// then each usable interface on its own. Every asynchronous operation returns at once and calls
// back exactly once, later, on the main thread, unless its context is destroyed first.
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

    struct DNSResult {
        bool ok = false;
        std::optional<QString> address;
        std::optional<QString> error;
        std::optional<qint64> ms;
        friend bool operator==(const DNSResult &, const DNSResult &) = default;
    };

    // The path snapshot: usable interfaces only (no loopback, no second one of a name).
    struct PathInfo {
        bool satisfied = false;
        QList<InternetCheckResult::Interface> interfaces;
        bool isExpensive = false;
        bool isConstrained = false;
    };

    // A blocking name lookup; it always runs on a thread of its own.
    using Resolver = std::function<DNSResult(const QString &host)>;
    using ResultHandler = std::function<void(const InternetCheckResult &)>;
    using DNSHandler = std::function<void(const DNSResult &)>;
    using InterfaceCheckHandler = std::function<void(const InternetCheckResult::InterfaceCheck &)>;
    using InterfaceChecksHandler = std::function<void(const QList<InternetCheckResult::InterfaceCheck> &)>;

    // pathSource stays the caller's; without one (or once it is gone) the path is unusable.
    explicit InternetProbe(Configuration configuration, NetworkPathSource *pathSource,
                           Resolver resolver = &InternetProbe::resolve);

    const Configuration &configuration() const { return m_configuration; }

    void run(QObject *context, ResultHandler done) const;
    PathInfo currentPath() const;

    // The DNS step: ends at its deadline whatever the lookup does; a late answer is dropped.
    // ms is the step's duration (the deadline when it timed out).
    static void resolveWithTimeout(const Resolver &resolver, const QString &host, double timeout, QObject *context,
                                   DNSHandler done);
    // The system resolver's first address in numeric form, without ms.
    static DNSResult resolve(const QString &host);

    // Steps, verdict, latency and public address from the four outcomes; checkedAt is now.
    static InternetCheckResult makeResult(const Configuration &configuration, const PathInfo &path,
                                          const InternetCheckResult::Step &link, const DNSResult &dns,
                                          const HTTPProbe::Result &captive, const HTTPProbe::Result &https,
                                          const HTTPProbe::Result &direct,
                                          const QList<InternetCheckResult::InterfaceCheck> &perInterface);
    static std::optional<QString> publicIPFromTrace(const QString &key, const QString &body);

    // Every interface at once; the checks come back in the order of interfaces.
    static void checkEachInterface(const QList<InternetCheckResult::Interface> &interfaces,
                                   const Configuration &configuration, QObject *context, InterfaceChecksHandler done);
    static void checkInterface(const InternetCheckResult::Interface &interface, const Configuration &configuration,
                               QObject *context, InterfaceCheckHandler done);
    // checkInterface's decision over its two replies.
    static InternetCheckResult::InterfaceCheck decideInterface(const InternetCheckResult::Interface &interface,
                                                               const Configuration &configuration,
                                                               const HTTPProbe::Result &captive,
                                                               const HTTPProbe::Result &https);

    static InternetCheckResult::InterfaceKind kindOf(NetworkPath::InterfaceType type);

    // Settings keys of the endpoints.
    static const char *const captiveHostKey;
    static const char *const httpsHostKey;
    static const char *const directIPKey;
    static const char *const dnsHostKey;
    static const char *const captivePortKey;
    static const char *const httpsPortKey;
    static const char *const directPortKey;

private:
    Configuration m_configuration;
    QPointer<NetworkPathSource> m_pathSource;
    Resolver m_resolver;
};
