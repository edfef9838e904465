#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The outcome of one internet check: a plain value, copied freely between threads.
struct InternetCheckResult {
    enum class Verdict { online, captivePortal, dnsFailure, noInternet, offline };
    enum class InterfaceKind { wifi, wiredEthernet, cellular, loopback, other };

    struct Interface {
        QString name;
        InterfaceKind kind = InterfaceKind::other;
        friend bool operator==(const Interface &, const Interface &) = default;
    };

    struct Step {
        QString name;
        // Readers must accept a missing value, although the probe always sets it.
        std::optional<bool> ok;
        QString detail;
        std::optional<qint64> milliseconds;
        friend bool operator==(const Step &, const Step &) = default;
    };

    struct InterfaceCheck {
        Interface interface;
        bool reachesInternet = false;
        bool captivePortal = false;
        QString detail;
        std::optional<qint64> milliseconds;
        friend bool operator==(const InterfaceCheck &, const InterfaceCheck &) = default;
    };

    Verdict verdict = Verdict::offline;
    QDateTime checkedAt;
    std::optional<Interface> primary;
    QList<Interface> interfaces;
    bool isExpensive = false;
    bool isConstrained = false;
    QList<Step> steps;
    QList<InterfaceCheck> perInterface;
    std::optional<QString> publicIP;
    std::optional<qint64> latencyMs;

    friend bool operator==(const InternetCheckResult &, const InternetCheckResult &) = default;

    // One line for people: names the primary interface's kind, never its name, and shows the
    // latency only for an online result.
    QString summary() const;

    static QString rawValue(Verdict verdict);
    static std::optional<Verdict> verdictFromRawValue(const QString &raw);
    static QString title(Verdict verdict);
    static QString symbolName(Verdict verdict);

    static QString rawValue(InterfaceKind kind);
    static std::optional<InterfaceKind> interfaceKindFromRawValue(const QString &raw);
    static QString displayName(InterfaceKind kind);
};

Q_DECLARE_METATYPE(InternetCheckResult)
