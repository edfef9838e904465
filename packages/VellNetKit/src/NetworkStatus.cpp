/*
 * Follows the local network and decides when to test the internet behind it. After start(),
 * snapshots arrive in apply(), which updates the fields, logs changes and, when the network is a
 * different one, schedules a check after a settle delay. Checks also come from checkNow() and from
 * a periodic timer, and all of them go through runCheck() to setInternet(), which logs changes of
 * verdict. Checks may overlap, so checks and network changes draw numbers from one counter,
 * m_generation, and those numbers decide which result counts. The light and the status text are
 * worked out from a Facts value alone.
 */
#include "NetworkStatus.h"

#include "LocalNetworkInfo.h"
#include "NetworkPathSource.h"
#include "OutsideText.h"
#include "SettingsStore.h"
#include "WiFiSource.h"

namespace {

template <typename T, typename Signal> void assign(NetworkStatus *status, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value. Equal values
    // send no signal.
    field = value;
    Q_EMIT(status->*changed)();
}

} // namespace

NetworkStatus::NetworkStatus(LocalNetworkInfo *info, NetworkPathSource *probePath, WiFiSource *wifiEvents,
                             InternetProbe::Configuration configuration, InternetProbe::Resolver resolver,
                             QObject *parent)
    : QObject(parent)
    , m_info(info)
    , m_probePath(probePath)
    , m_wifiEvents(wifiEvents)
    , m_resolver(std::move(resolver))
    , m_configuration(std::move(configuration))
{
    m_pendingCheck.setSingleShot(true);
    m_pendingCheck.setTimerType(Qt::PreciseTimer);
    // Single shot, because the next turn is timed from the end of a check; a repeating timer could
    // fire during a slow one.
    m_periodic.setSingleShot(true);
    connect(&m_pendingCheck, &QTimer::timeout, this, [this] { runCheck({}); });
    connect(&m_periodic, &QTimer::timeout, this, &NetworkStatus::periodicTurn);
    connect(&m_log, &NetworkEventLog::recentEventsChanged, this, &NetworkStatus::recentEventsChanged);
    connect(&m_log, &NetworkEventLog::didChange, this, &NetworkStatus::didChange);
}

NetworkStatus &NetworkStatus::shared()
{
    // Held by pointer and not deleted here, so no destructor runs at exit. The caller still has to
    // call start().
    static NetworkStatus *instance = [] {
        LocalNetworkInfo &info = LocalNetworkInfo::shared();
        return new NetworkStatus(&info, info.pathSource(), info.wifiSource(),
                                 InternetProbe::Configuration::fromSettings(SettingsStore::shared()));
    }();
    return *instance;
}

void NetworkStatus::start()
{
    // A second call would connect the signals twice and handle each snapshot twice.
    if (m_isStarted)
        return;
    m_isStarted = true;
    Q_EMIT isStartedChanged();
    if (m_info) {
        // Queued, like the later snapshots, so the current one comes first and each in order.
        const LocalNetworkSnapshot current = m_info->snapshot();
        QMetaObject::invokeMethod(
            this, [this, current] { apply(current); }, Qt::QueuedConnection);
        connect(m_info, &LocalNetworkInfo::snapshotChanged, this, &NetworkStatus::apply, Qt::QueuedConnection);
    }
    if (m_wifiEvents)
        connect(m_wifiEvents, &WiFiSource::wifiChanged, this, &NetworkStatus::refreshInfo);
    // Asked for only after the connections are made, so the change it brings is heard.
    refreshInfo();
    schedulePeriodic();
}

void NetworkStatus::refreshInfo()
{
    if (m_info)
        m_info->refresh();
}

void NetworkStatus::apply(const LocalNetworkSnapshot &snapshot)
{
    const PrimaryNetworkKind newKind = snapshot.primaryKind;
    const std::optional<QString> newSSID =
        newKind == PrimaryNetworkKind::wifi ? snapshot.ssid : std::optional<QString>();
    assign(this, m_kind, newKind, &NetworkStatus::kindChanged);
    assign(this, m_ssid, newSSID, &NetworkStatus::ssidChanged);
    assign(this, m_localIP, snapshot.ipv4, &NetworkStatus::localIPChanged);
    assign(this, m_interfaceName, snapshot.interface, &NetworkStatus::interfaceNameChanged);

    bool changed = false;
    bool wentAway = false;
    // The first snapshot starts a check but logs nothing, as there is no earlier state to compare
    // with.
    if (!m_lastKind) {
        changed = true;
    } else if (*m_lastKind != newKind) {
        changed = true;
        if (newKind == PrimaryNetworkKind::unavailable) {
            m_log.log(NetworkEvent::offline());
            wentAway = true;
        } else if (*m_lastKind == PrimaryNetworkKind::unavailable) {
            m_log.log(NetworkEvent::online(newKind));
        } else {
            m_log.log(NetworkEvent::switched(*m_lastKind, newKind));
        }
    }
    m_lastKind = newKind;
    if (wentAway || newKind != PrimaryNetworkKind::wifi) {
        // Leaving Wi-Fi forgets the name, so coming back on another network logs the switch of
        // kind and not a name change as well.
        m_lastSSID.reset();
    } else if (newSSID) {
        // A Wi-Fi snapshot without a name keeps the last one. "Home", none, "Home" logs nothing,
        // while "Home", none, "Cafe" logs one change.
        if (m_lastSSID && *m_lastSSID != *newSSID) {
            m_log.log(NetworkEvent::ssidChanged(m_lastSSID, newSSID));
            changed = true;
        }
        m_lastSSID = newSSID;
    }

    if (!changed)
        return;
    // A check begun before this change no longer describes the network.
    m_lastChange = ++m_generation;
    if (newKind == PrimaryNetworkKind::unavailable) {
        m_pendingCheck.stop();
        setInternet(std::nullopt);
    } else {
        scheduleCheck();
    }
}

void NetworkStatus::scheduleCheck()
{
    // Each further change restarts the delay, so a burst of changes ends in a single check.
    m_pendingCheck.stop();
    // Set before setChecking(), whose signal may lead a slot to read the light. The light is busy
    // from here on, through the delay as well.
    m_visibleCheck = true;
    setChecking(true);
    m_pendingCheck.start(m_settleDelay);
}

void NetworkStatus::runCheck(std::function<void()> done)
{
    // Numbered and configured before anyone hears of it, so a check started from a change
    // signal is newer than this one and runs with its own configuration.
    const quint64 generation = ++m_generation;
    m_newestCheck = generation;
    const InternetProbe probe(m_configuration, m_probePath, m_resolver);
    setChecking(true);
    probe.run(this, [this, generation, done = std::move(done)](const InternetCheckResult &result) {
        // Only the newest check may end the checking state, and not while another waits out its
        // delay; otherwise the busy light would go out too early.
        if (generation == m_newestCheck && !m_pendingCheck.isActive()) {
            m_visibleCheck = false;
            setChecking(false);
        }
        // With check 4 running, a network change takes number 5, so the result of 4 is dropped and
        // that of check 6 is kept. Likewise, if 7 ends before 6, the late result of 6 is dropped.
        if (generation > m_lastStored && generation > m_lastChange) {
            m_lastStored = generation;
            setInternet(result);
        }
        // Called even when the result was dropped, because the periodic timer is started again
        // from here.
        if (done)
            done();
    });
}

void NetworkStatus::checkNow(QObject *context, std::function<void()> done)
{
    refreshInfo();
    m_pendingCheck.stop();
    m_visibleCheck = true;
    QPointer<QObject> guard(context);
    // A QPointer is null both for a destroyed context and for one never given. This flag tells
    // them apart: done is skipped in the first case and called in the second.
    const bool hasContext = context != nullptr;
    runCheck([guard, hasContext, done = std::move(done)] {
        if (done && (!hasContext || guard))
            done();
    });
}

void NetworkStatus::schedulePeriodic()
{
    m_periodic.stop();
    // A periodic check still running holds the old plan number, so its end can't start the timer
    // on top of the new plan.
    ++m_periodicPlan;
    if (!m_recheckInterval)
        return;
    m_periodic.start(*m_recheckInterval);
}

void NetworkStatus::periodicTurn()
{
    const quint64 plan = m_periodicPlan;
    const auto next = [this, plan] {
        if (plan == m_periodicPlan && m_recheckInterval)
            m_periodic.start(*m_recheckInterval);
    };
    // The turn is skipped while offline or already checking, but the timer is started again so
    // that rechecks go on.
    if (m_kind == PrimaryNetworkKind::unavailable || m_isChecking) {
        next();
        return;
    }
    // A background check leaves the light on its last verdict instead of turning it busy every
    // interval.
    m_visibleCheck = false;
    runCheck(next);
}

void NetworkStatus::setInternet(const std::optional<InternetCheckResult> &result)
{
    using Verdict = InternetCheckResult::Verdict;
    const bool hadResult = m_internet.has_value();
    // Read before m_internet is overwritten, since the logging below compares old and new.
    const Verdict previous = hadResult ? m_internet->verdict : Verdict::offline;
    const bool differs = !(m_internet == result);
    m_internet = result;
    if (differs)
        Q_EMIT internetChanged();
    // An offline verdict is stored but not logged here; apply() logs going offline from the
    // network's own state.
    if (!result || result->verdict == Verdict::offline)
        return;
    if (result->verdict == Verdict::online) {
        // Two online results in a row log one event. After a cleared result the next online one is
        // logged again.
        if (!hadResult || previous != Verdict::online)
            m_log.log(NetworkEvent::internetVerified(m_kind));
    } else if (!hadResult || previous != result->verdict) {
        m_log.log(NetworkEvent::internetLost(result->verdict));
    }
}

void NetworkStatus::setChecking(bool checking)
{
    assign(this, m_isChecking, checking, &NetworkStatus::isCheckingChanged);
}

void NetworkStatus::setRecheckInterval(std::optional<Duration> interval)
{
    // Once started, the wait begins anew even if the interval is the same. Before that the value
    // is only stored.
    assign(this, m_recheckInterval, interval, &NetworkStatus::recheckIntervalChanged);
    if (m_isStarted)
        schedulePeriodic();
}

void NetworkStatus::setSettleDelay(Duration delay)
{
    assign(this, m_settleDelay, delay, &NetworkStatus::settleDelayChanged);
}

void NetworkStatus::setConfiguration(const InternetProbe::Configuration &configuration)
{
    // Takes effect with the next check; the probe of a running one was built from the earlier
    // configuration.
    m_configuration = configuration;
    Q_EMIT configurationChanged();
}

NetworkStatus::Facts NetworkStatus::facts() const
{
    Facts f;
    f.kind = m_kind;
    f.ssid = m_ssid;
    if (m_internet)
        f.verdict = m_internet->verdict;
    f.isChecking = m_isChecking;
    f.visibleCheck = m_visibleCheck;
    return f;
}

NetworkStatus::Light NetworkStatus::light(const Facts &f)
{
    if (f.kind == PrimaryNetworkKind::unavailable)
        return Light::problem;
    // An online verdict with a background check running stays ready; the same verdict during a
    // visible check is busy.
    if (!f.verdict || (f.isChecking && f.visibleCheck))
        return Light::busy;
    return *f.verdict == InternetCheckResult::Verdict::online ? Light::ready : Light::problem;
}

QString NetworkStatus::statusText(const Facts &f)
{
    if (f.kind == PrimaryNetworkKind::unavailable)
        return QStringLiteral("Offline");
    if (light(f) == Light::busy)
        return QStringLiteral("Checking ") + displayName(f.kind) + QStringLiteral("…");
    // The verdict has a value here, because light() answers busy without one.
    if (*f.verdict == InternetCheckResult::Verdict::online)
        return QStringLiteral("Online via ") + displayName(f.kind);
    QString text = InternetCheckResult::title(*f.verdict) + QStringLiteral(" — ") + displayName(f.kind);
    if (f.ssid)
        text += QStringLiteral(" \u201c") + OutsideText::plain(*f.ssid) + QStringLiteral("\u201d");
    return text;
}

QString NetworkStatus::symbolName(const Facts &f)
{
    if (f.kind == PrimaryNetworkKind::wifi && light(f) == Light::problem)
        return QStringLiteral("wifi.exclamationmark");
    // A snapshot holding only the kind is enough to get the plain symbol for it.
    LocalNetworkSnapshot kindOnly;
    kindOnly.primaryKind = f.kind;
    return kindOnly.symbolName();
}

LocalNetworkInfo *NetworkStatus::info() const
{
    return m_info;
}
