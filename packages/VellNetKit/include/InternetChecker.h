#pragma once

#include "InternetCheckResult.h"
#include "InternetProbe.h"
#include "LocalNetworkInfo.h"
#include "NetworkStatus.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Runs one internet check on request and keeps the last result, through the network monitor (so
// both show the same result) or with a probe of its own, and optionally finds the Wi-Fi name or
// a note on why it is missing. Main thread only. Runs may overlap: isRunning stays true until
// the last one ends, and an older run's result never replaces a newer one's.
class InternetChecker : public QObject {
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const InternetCheckResult &)>;

    // On the shared monitor and local network info.
    InternetChecker(InternetProbe::Configuration configuration, bool includeSSID, bool usesSharedStatus,
                    QObject *parent = nullptr);
    // On the given monitor and info (they stay the caller's); probePath feeds the own probe.
    InternetChecker(InternetProbe::Configuration configuration, bool includeSSID, bool usesSharedStatus,
                    NetworkStatus *monitor, LocalNetworkInfo *info, NetworkPathSource *probePath,
                    InternetProbe::Resolver resolver = &InternetProbe::resolve, QObject *parent = nullptr);

    // Returns at once; done (optional) gets the result this run stored, once it is stored,
    // exactly once, on the main thread, unless context is gone.
    void run(QObject *context = nullptr, ResultHandler done = {});

    const InternetProbe::Configuration &configuration() const { return m_configuration; }
    void setConfiguration(const InternetProbe::Configuration &configuration) { m_configuration = configuration; }
    bool includeSSID() const { return m_includeSSID; }
    bool usesSharedStatus() const { return m_usesSharedStatus; }
    const std::optional<InternetCheckResult> &result() const { return m_result; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString> &ssid() const { return m_ssid; }
    const std::optional<QString> &ssidNote() const { return m_ssidNote; }

Q_SIGNALS:
    void resultChanged();
    void isRunningChanged();
    void ssidChanged();
    void ssidNoteChanged();

private:
    void runOwnProbe(quint64 run, ResultHandler done);
    void takeSSID(const std::optional<QString> &ssid, const LocalNetworkSnapshot &snapshot);
    void finish(quint64 run, const InternetCheckResult &result, const ResultHandler &done);
    void setRunning(bool running);

    InternetProbe::Configuration m_configuration;
    bool m_includeSSID;
    bool m_usesSharedStatus;
    QPointer<NetworkStatus> m_monitor;
    QPointer<LocalNetworkInfo> m_info;
    QPointer<NetworkPathSource> m_probePath;
    InternetProbe::Resolver m_resolver;

    std::optional<InternetCheckResult> m_result;
    bool m_isRunning = false;
    std::optional<QString> m_ssid;
    std::optional<QString> m_ssidNote;

    int m_running = 0;
    quint64 m_lastRun = 0;
    quint64 m_lastStored = 0;
};
