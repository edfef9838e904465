#pragma once

#include "InternetCheckResult.h"
#include "InternetProbe.h"
#include "LocalNetworkSnapshot.h"
#include "NetworkEventLog.h"
#include "NetworkEventStream.h"

#include "NetworkPathSource.h"
#include "WiFiSource.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LocalNetworkInfo;

// The network monitor: follows the local snapshots, checks the internet a settle delay after
// every change and quietly every re-check interval, keeps the last result and logs events.
// Main thread only. Checks may overlap; each takes a generation number when it begins, and only
// the newest one, begun after the last network change, stores its result.
class NetworkStatus : public QObject {
    Q_OBJECT
public:
    enum class Light { ready, busy, problem };
    Q_ENUM(Light)

    using Duration = std::chrono::milliseconds;

    // What the light, the status text and the symbol are made of.
    struct Facts {
        PrimaryNetworkKind kind = PrimaryNetworkKind::unavailable;
        std::optional<QString> ssid;
        std::optional<InternetCheckResult::Verdict> verdict;
        bool isChecking = false;
        bool visibleCheck = false;
    };
    static Light light(const Facts &facts);
    static QString statusText(const Facts &facts);
    static QString symbolName(const Facts &facts);

    // info and the sources stay the caller's. probePath feeds the probes' path snapshot and
    // wifiEvents (may be null) announces Wi-Fi changes.
    NetworkStatus(LocalNetworkInfo *info, NetworkPathSource *probePath, WiFiSource *wifiEvents,
                  InternetProbe::Configuration configuration,
                  InternetProbe::Resolver resolver = &InternetProbe::resolve, QObject *parent = nullptr);

    // The process-wide monitor on LocalNetworkInfo::shared() and the stored endpoints; starts nothing.
    static NetworkStatus &shared();

    void start();
    Light light() const { return light(facts()); }
    QString statusText() const { return statusText(facts()); }
    QString symbolName() const { return symbolName(facts()); }
    bool hasNetwork() const { return m_kind != PrimaryNetworkKind::unavailable; }
    // Runs a visible check at once; done (optional) runs once that check has ended, on the main
    // thread, unless context is gone.
    void checkNow(QObject *context = nullptr, std::function<void()> done = {});

    bool isStarted() const { return m_isStarted; }
    // The local network information the monitor follows.
    LocalNetworkInfo *info() const;
    PrimaryNetworkKind kind() const { return m_kind; }
    const std::optional<QString> &ssid() const { return m_ssid; }
    const std::optional<QString> &localIP() const { return m_localIP; }
    const std::optional<QString> &interfaceName() const { return m_interfaceName; }
    const std::optional<InternetCheckResult> &internet() const { return m_internet; }
    bool isChecking() const { return m_isChecking; }
    const QList<NetworkEventRecord> &recentEvents() const { return m_log.recentEvents(); }
    std::optional<Duration> recheckInterval() const { return m_recheckInterval; }
    Duration settleDelay() const { return m_settleDelay; }
    const InternetProbe::Configuration &configuration() const { return m_configuration; }

    // A new value re-plans the re-check loop at once while started (also when unchanged).
    void setRecheckInterval(std::optional<Duration> interval);
    void setSettleDelay(Duration delay);
    void setConfiguration(const InternetProbe::Configuration &configuration);

    // A new stream of the events logged from now on; destroying it takes it off the monitor.
    std::unique_ptr<NetworkEventStream> events() { return m_log.events(); }
    static constexpr const char *didChangeNotification = NetworkEventLog::didChangeNotification;

Q_SIGNALS:
    void isStartedChanged();
    void kindChanged();
    void ssidChanged();
    void localIPChanged();
    void interfaceNameChanged();
    void internetChanged();
    void isCheckingChanged();
    void recentEventsChanged();
    void recheckIntervalChanged();
    void settleDelayChanged();
    // Every assignment, also of an equal configuration.
    void configurationChanged();
    // One per logged event.
    void didChange(const NetworkEvent &event);

private:
    Facts facts() const;
    void apply(const LocalNetworkSnapshot &snapshot);
    void scheduleCheck();
    void runCheck(std::function<void()> done);
    void schedulePeriodic();
    void periodicTurn();
    void setInternet(const std::optional<InternetCheckResult> &result);
    void setChecking(bool checking);
    void refreshInfo();

    QPointer<LocalNetworkInfo> m_info;
    QPointer<NetworkPathSource> m_probePath;
    QPointer<WiFiSource> m_wifiEvents;
    InternetProbe::Resolver m_resolver;

    bool m_isStarted = false;
    PrimaryNetworkKind m_kind = PrimaryNetworkKind::unavailable;
    std::optional<QString> m_ssid;
    std::optional<QString> m_localIP;
    std::optional<QString> m_interfaceName;
    std::optional<InternetCheckResult> m_internet;
    bool m_isChecking = false;
    std::optional<Duration> m_recheckInterval = std::chrono::seconds(60);
    Duration m_settleDelay = std::chrono::seconds(2);
    InternetProbe::Configuration m_configuration;

    NetworkEventLog m_log;
    QTimer m_pendingCheck;
    QTimer m_periodic;
    // Bumped when the loop is re-planned, so a quiet check of an old loop does not re-arm it.
    quint64 m_periodicPlan = 0;
    bool m_visibleCheck = false;
    std::optional<PrimaryNetworkKind> m_lastKind;
    std::optional<QString> m_lastSSID;

    // Every check that begins and every counted network change takes the next number.
    quint64 m_generation = 0;
    quint64 m_newestCheck = 0;
    quint64 m_lastStored = 0;
    quint64 m_lastChange = 0;
};
