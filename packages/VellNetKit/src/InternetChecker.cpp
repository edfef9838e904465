/*
 * Runs internet checks on request and keeps the latest result, the Wi-Fi name and a note for a
 * missing name, with a signal for each change. A run first asks the shared monitor, if that is
 * wanted, and falls back to its own probe when the monitor has no result. Both ways end in finish,
 * which has to be reached once per run to keep the running count right. Runs may overlap; their
 * numbers decide which result is kept.
 */
#include "InternetChecker.h"

#include <memory>

InternetChecker::InternetChecker(InternetProbe::Configuration configuration, bool includeSSID, bool usesSharedStatus,
                                 QObject *parent)
    : InternetChecker(std::move(configuration), includeSSID, usesSharedStatus, &NetworkStatus::shared(),
                      &LocalNetworkInfo::shared(), LocalNetworkInfo::shared().pathSource(), &InternetProbe::resolve,
                      parent)
{
}

InternetChecker::InternetChecker(InternetProbe::Configuration configuration, bool includeSSID, bool usesSharedStatus,
                                 NetworkStatus *monitor, LocalNetworkInfo *info, NetworkPathSource *probePath,
                                 InternetProbe::Resolver resolver, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_includeSSID(includeSSID)
    , m_usesSharedStatus(usesSharedStatus)
    , m_monitor(monitor)
    , m_info(info)
    , m_probePath(probePath)
    , m_resolver(std::move(resolver))
{
}

void InternetChecker::run(QObject *context, ResultHandler done)
{
    // The number orders the runs by start, while m_running counts those still open. finish needs
    // both.
    const quint64 run = ++m_lastRun;
    ++m_running;
    setRunning(true);
    QPointer<QObject> guard(context);
    // Kept apart from guard, which is null both without a context and after the context has died.
    const bool hasContext = context != nullptr;
    ResultHandler deliver = [guard, hasContext, done = std::move(done)](const InternetCheckResult &result) {
        if (done && (!hasContext || guard))
            done(result);
    };
    if (!m_usesSharedStatus || !m_monitor) {
        runOwnProbe(run, std::move(deliver));
        return;
    }
    m_monitor->start();
    m_monitor->checkNow(this, [this, run, deliver] {
        if (m_includeSSID) {
            const LocalNetworkSnapshot snapshot = m_info ? m_info->snapshot() : LocalNetworkSnapshot::empty();
            takeSSID(m_monitor && m_monitor->ssid() ? m_monitor->ssid() : snapshot.ssid, snapshot);
        }
        // Read only now, after checkNow has reported, so the run gets the fresh result.
        if (m_monitor && m_monitor->internet()) {
            finish(run, *m_monitor->internet(), deliver);
            return;
        }
        runOwnProbe(run, deliver);
    });
}

void InternetChecker::runOwnProbe(quint64 run, ResultHandler done)
{
    // The probe and the Wi-Fi refresh go on at once; the run ends when both have.
    struct Join {
        std::optional<InternetCheckResult> result;
        bool waitsForName = false;
    };
    auto join = std::make_shared<Join>();
    // Set before either task starts. If it were still false when the probe answered, the run would
    // end without waiting for the name.
    join->waitsForName = m_includeSSID && m_info;
    auto maybeFinish = [this, run, join, done] {
        if (join->result && !join->waitsForName)
            finish(run, *join->result, done);
    };
    // A local object is enough: the probe's callbacks work on a shared copy of the configuration.
    const InternetProbe probe(m_configuration, m_probePath, m_resolver);
    probe.run(this, [join, maybeFinish](const InternetCheckResult &result) {
        join->result = result;
        maybeFinish();
    });
    if (join->waitsForName) {
        m_info->refresh(this, [this, join, maybeFinish](const LocalNetworkSnapshot &snapshot) {
            takeSSID(snapshot.ssid, snapshot);
            join->waitsForName = false;
            maybeFinish();
        });
    }
}

void InternetChecker::takeSSID(const std::optional<QString> &ssid, const LocalNetworkSnapshot &snapshot)
{
    if (m_ssid != ssid) {
        m_ssid = ssid;
        Q_EMIT ssidChanged();
    }
    // Stays empty when the name is known or Wi-Fi is not primary, which also clears an older note.
    std::optional<QString> note;
    if (!ssid && snapshot.primaryKind == PrimaryNetworkKind::wifi)
        note = m_info ? m_info->networkLabel()
                      : LocalNetworkInfo::networkLabel(snapshot,
                                                       LocalNetworkInfo::LocationAuthorization::authorizedAlways);
    if (m_ssidNote != note) {
        m_ssidNote = note;
        Q_EMIT ssidNoteChanged();
    }
}

void InternetChecker::finish(quint64 run, const InternetCheckResult &result, const ResultHandler &done)
{
    // If run 2 ends before run 1, its result is stored and m_lastStored becomes 2. Run 1 then
    // stores nothing, but its own handler still gets its result.
    if (run > m_lastStored) {
        m_lastStored = run;
        if (!(m_result == result)) {
            m_result = result;
            Q_EMIT resultChanged();
        }
    }
    // Comes after the result is stored, so listeners to isRunningChanged already see it. With two
    // runs open, the first to end leaves the count at 1 and the state busy.
    if (--m_running == 0)
        setRunning(false);
    done(result);
}

void InternetChecker::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}
