/*
 * Finds out whether the machine reaches the internet and, if not, what stands in the way. run
 * reads the network path and starts four probes at once: a name lookup, a plain HTTP page, an
 * HTTPS page and an HTTPS request to a fixed address. Their outcomes gather in a shared RunState;
 * the last one leads to the optional tests per interface and then to makeResult, which draws the
 * verdict. The state is counted without locks, so the callbacks have to arrive on one thread.
 */
#include "InternetProbe.h"

#include "AddressLookup.h"
#include "Once.h"
#include "OutsideText.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <thread>

// Names under which the settings are stored. Changing one makes fromSettings ignore a value saved
// under the old name and use the default.
const char *const InternetProbe::captiveHostKey = "network.captiveHost";
const char *const InternetProbe::httpsHostKey = "network.httpsHost";
const char *const InternetProbe::directIPKey = "network.directIP";
const char *const InternetProbe::dnsHostKey = "network.dnsHost";
const char *const InternetProbe::captivePortKey = "network.captivePort";
const char *const InternetProbe::httpsPortKey = "network.httpsPort";
const char *const InternetProbe::directPortKey = "network.directPort";

namespace {

quint16 portSetting(const SettingsStore &store, const char *key, quint16 fallback)
{
    // Read as 64 bits so the range can be tested before narrowing: 70000 gives the fallback, where
    // a plain cast to quint16 would give 4464.
    const qint64 value = store.intValue(QString::fromLatin1(key), fallback);
    // A port outside 1…65535 cannot be meant; the default serves better than a wrapped number.
    return value >= 1 && value <= 65535 ? quint16(value) : fallback;
}

QString hostSetting(const SettingsStore &store, const char *key, const QString &fallback)
{
    // A value of blanks only counts as not set.
    const QString value = store.stringValue(QString::fromLatin1(key), fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace

// Starts from the built-in defaults and replaces only hosts and ports. Paths, expected replies,
// the timeout and testEachInterface keep their defaults.
InternetProbe::Configuration InternetProbe::Configuration::fromSettings(const SettingsStore &store)
{
    Configuration configuration;
    configuration.captiveHost = hostSetting(store, captiveHostKey, configuration.captiveHost);
    configuration.httpsHost = hostSetting(store, httpsHostKey, configuration.httpsHost);
    configuration.directIP = hostSetting(store, directIPKey, configuration.directIP);
    configuration.dnsHost = hostSetting(store, dnsHostKey, configuration.dnsHost);
    configuration.captivePort = portSetting(store, captivePortKey, configuration.captivePort);
    configuration.httpsPort = portSetting(store, httpsPortKey, configuration.httpsPort);
    configuration.directPort = portSetting(store, directPortKey, configuration.directPort);
    return configuration;
}

// An empty resolver is replaced by resolve, so m_resolver can be called without a check.
InternetProbe::InternetProbe(Configuration configuration, NetworkPathSource *pathSource, Resolver resolver)
    : m_configuration(std::move(configuration))
    , m_pathSource(pathSource)
    , m_resolver(resolver ? std::move(resolver) : Resolver(&InternetProbe::resolve))
{
}

InternetCheckResult::InterfaceKind InternetProbe::kindOf(NetworkPath::InterfaceType type)
{
    using Kind = InternetCheckResult::InterfaceKind;
    switch (type) {
    case NetworkPath::InterfaceType::wifi:
        return Kind::wifi;
    case NetworkPath::InterfaceType::wiredEthernet:
        return Kind::wiredEthernet;
    case NetworkPath::InterfaceType::cellular:
        return Kind::cellular;
    case NetworkPath::InterfaceType::loopback:
        return Kind::loopback;
    case NetworkPath::InterfaceType::other:
        break;
    }
    return Kind::other;
}

// Without a source the interface list stays empty, which run treats as offline.
InternetProbe::PathInfo InternetProbe::currentPath() const
{
    PathInfo info;
    if (!m_pathSource)
        return info;
    const NetworkPath path = m_pathSource->currentPath();
    info.satisfied = path.satisfied;
    info.isExpensive = path.isExpensive;
    info.isConstrained = path.isConstrained;
    QStringList seen;
    for (const NetworkPath::Interface &interface : path.interfaces) {
        // Loopback cannot lead to the internet. For a repeated name the first entry wins, and the
        // order is kept because makeResult takes the first interface as the primary.
        if (interface.type == NetworkPath::InterfaceType::loopback || seen.contains(interface.name))
            continue;
        seen << interface.name;
        info.interfaces << InternetCheckResult::Interface{interface.name, kindOf(interface.type)};
    }
    return info;
}

namespace {

// Runs done later on the main thread, unless a context was given and is gone by then.
void deliverLater(QObject *context, std::function<void()> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // Queued even if the caller is already on the main thread, so the handler cannot run before
    // the calling function has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hasContext, done = std::move(done)] {
            if (!hasContext || guard)
                done();
        },
        Qt::QueuedConnection);
}

// What one run gathers. The four callbacks share ownership, so it lives until the last of them is
// gone and does not depend on the InternetProbe that started it.
struct RunState {
    InternetProbe::Configuration configuration;
    InternetProbe::PathInfo path;
    InternetCheckResult::Step link;
    QPointer<QObject> context;
    InternetProbe::ResultHandler done;
    // Must equal the number of probes that run starts: a higher number would leave the run
    // unfinished, a lower one would build the result before every outcome is in.
    int pending = 4;
    InternetProbe::DNSResult dns;
    HTTPProbe::Result captive;
    HTTPProbe::Result https;
    HTTPProbe::Result direct;
};

void probesFinished(const std::shared_ptr<RunState> &state)
{
    // Holds the state, so the four outcomes survive while the interface tests are still going on.
    auto assemble = [state](const QList<InternetCheckResult::InterfaceCheck> &perInterface) {
        state->done(InternetProbe::makeResult(state->configuration, state->path, state->link, state->dns,
                                              state->captive, state->https, state->direct, perInterface));
    };
    if (!state->configuration.testEachInterface) {
        assemble({});
        return;
    }
    InternetProbe::checkEachInterface(state->path.interfaces, state->configuration, state->context, assemble);
}

// Stores one outcome of the run; the last of the four moves the run on.
template <typename Value>
std::function<void(const Value &)> storeThenCount(const std::shared_ptr<RunState> &state, Value RunState::*slot)
{
    // slot picks the RunState member to fill, so one template serves both result types. The value
    // is stored before the count drops, because probesFinished reads all four.
    return [state, slot](const Value &value) {
        (*state).*slot = value;
        if (--state->pending == 0)
            probesFinished(state);
    };
}

// The two probes that run for the whole path and again for each interface.
void getCaptivePage(const InternetProbe::Configuration &c, const std::optional<QString> &interfaceName,
                    QObject *context, HTTPProbe::Completion done)
{
    // Plain HTTP on purpose: a captive portal can swap an unencrypted page for its own, and that
    // swap is what this probe looks for.
    HTTPProbe::get(c.captiveHost, c.captivePort, false, c.captivePath, interfaceName, c.timeout, context,
                   std::move(done));
}

void getHttps(const InternetProbe::Configuration &c, const std::optional<QString> &interfaceName, QObject *context,
              HTTPProbe::Completion done)
{
    // Uses TLS, so a portal cannot pass off its own page as this host without failing the
    // certificate check.
    HTTPProbe::get(c.httpsHost, c.httpsPort, true, c.httpsPath, interfaceName, c.timeout, context, std::move(done));
}

} // namespace

void InternetProbe::run(QObject *context, ResultHandler done) const
{
    const PathInfo path = currentPath();
    // No probe is started here. The result holds the single failed "Link" step and no interfaces,
    // and it still arrives later, as in the normal case.
    if (!path.satisfied || path.interfaces.isEmpty()) {
        InternetCheckResult offline;
        offline.verdict = InternetCheckResult::Verdict::offline;
        offline.checkedAt = QDateTime::currentDateTime();
        offline.steps = {{QStringLiteral("Link"), false, QStringLiteral("No usable network interface"), std::nullopt}};
        deliverLater(context, [offline, done] { done(offline); });
        return;
    }
    QStringList names;
    for (const InternetCheckResult::Interface &interface : path.interfaces)
        names << InternetCheckResult::displayName(interface.kind) + QStringLiteral(" (") + interface.name +
                     QLatin1Char(')');

    auto state = std::make_shared<RunState>();
    // Copied because the callbacks need the configuration after run has returned, when this object
    // may be gone.
    state->configuration = m_configuration;
    state->path = path;
    state->link = {QStringLiteral("Link"), true, names.join(QStringLiteral(", ")), std::nullopt};
    state->context = context;
    state->done = std::move(done);

    const Configuration &c = m_configuration;
    // If the context dies, this step does not report, pending stays above zero and the run ends
    // without a result.
    resolveWithTimeout(m_resolver, c.dnsHost, c.timeout, context, storeThenCount(state, &RunState::dns));
    getCaptivePage(c, std::nullopt, context, storeThenCount(state, &RunState::captive));
    getHttps(c, std::nullopt, context, storeThenCount(state, &RunState::https));
    HTTPProbe::get(c.directIP, c.directPort, true, c.directPath, std::nullopt, c.timeout, context,
                   storeThenCount(state, &RunState::direct));
}

// Puts a time limit on a lookup that blocks and cannot be cancelled. A timer and a detached thread
// race to call complete, and Once lets only the first through. The handler is skipped if a context
// was given and has died.
void InternetProbe::resolveWithTimeout(const Resolver &resolver, const QString &host, double timeout, QObject *context,
                                       DNSHandler done)
{
    // Shared with the lookup thread, which may outlive the step by far.
    struct Step {
        Once once;
        QElapsedTimer clock;
    };
    auto step = std::make_shared<Step>();
    step->clock.start();
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto complete = [step, guard, hasContext, done = std::move(done)](DNSResult result) {
        if (!step->once.claim())
            return;
        // Measured for both outcomes, so a timed-out step reports roughly the timeout as its
        // duration.
        result.ms = step->clock.elapsed();
        if (!hasContext || guard)
            done(result);
    };

    // Rounded up so that a tiny timeout does not become 0, then held within the range of int: 5.0
    // gives 5000, 0.0004 gives 1 and a negative value gives 0.
    const int deadlineMs = int(std::clamp(std::ceil(timeout * 1000.0), 0.0, 2147483647.0));
    QTimer::singleShot(deadlineMs, Qt::PreciseTimer, QCoreApplication::instance(), [complete, timeout] {
        DNSResult timedOut;
        timedOut.error = HTTPProbe::timeoutText(timeout);
        complete(timedOut);
    });
    // The thread works on its own copies of the resolver, host and handler, because it may still
    // be running long after this function has returned.
    std::thread([resolver, host, complete]() mutable {
        DNSResult result = resolver(host);
        // The result goes back to the application's thread, where the timer fires too. Moving the
        // handler leaves no copy of its captures on the lookup thread once the call is posted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [complete = std::move(complete), result] { complete(result); },
            Qt::QueuedConnection);
    }).detach();
}

// Blocks until the lookup ends, so it belongs on a worker thread. Only the first address is kept,
// and ms is filled in by resolveWithTimeout.
InternetProbe::DNSResult InternetProbe::resolve(const QString &host)
{
    const AddressLookup::Outcome outcome = AddressLookup::lookUp(host);
    DNSResult result;
    if (outcome.addresses.isEmpty()) {
        result.error = outcome.error;
        return result;
    }
    result.ok = true;
    result.address = outcome.addresses.first();
    return result;
}

// Returns what follows "key=" on the first matching line: for key "ip" the body "h=a\r\nip=b"
// gives "b". A line "ip=" gives an empty string, not a missing value.
std::optional<QString> InternetProbe::publicIPFromTrace(const QString &key, const QString &body)
{
    static const QRegularExpression lineBreaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    // With the equals sign included, a longer key that merely begins with the same letters does
    // not match.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : body.split(lineBreaks, Qt::SkipEmptyParts)) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return std::nullopt;
}

// Draws the steps, verdict and latency from finished outcomes. It sends nothing itself, so apart
// from the time stamp the same input gives the same result.
InternetCheckResult InternetProbe::makeResult(const Configuration &c, const PathInfo &path,
                                              const InternetCheckResult::Step &link, const DNSResult &dns,
                                              const HTTPProbe::Result &captive, const HTTPProbe::Result &https,
                                              const HTTPProbe::Result &direct,
                                              const QList<InternetCheckResult::InterfaceCheck> &perInterface)
{
    using Step = InternetCheckResult::Step;
    using Verdict = InternetCheckResult::Verdict;
    const QString noReply = QStringLiteral("no reply");

    // The address and the error pass through OutsideText::plain before they enter the detail, as
    // does other outside text further down. A missing one becomes "?" or "failed".
    const Step dnsStep{
        QStringLiteral("DNS"), dns.ok,
        dns.ok ? c.dnsHost + QStringLiteral(" → ") + OutsideText::plain(dns.address.value_or(QStringLiteral("?")))
               : c.dnsHost + QStringLiteral(": ") + OutsideText::plain(dns.error.value_or(QStringLiteral("failed"))),
        dns.ms};

    // The expected text only has to occur somewhere in the body; the status code plays no part.
    const bool captiveUnchanged = captive.body && captive.body->contains(c.captiveExpected);
    // Needs a status: silence is no sign of a portal, while a reply with the wrong body or none
    // is.
    const bool intercepted = captive.status && !captiveUnchanged;
    Step captiveStep{QStringLiteral("Captive portal"), false, QString(), captive.ms};
    if (captive.status && captiveUnchanged) {
        captiveStep.ok = true;
        captiveStep.detail = QStringLiteral("the expected page came back unchanged");
    } else if (captive.status) {
        captiveStep.detail = QStringLiteral("Got HTTP ") + QString::number(*captive.status) +
                             QStringLiteral(" that is NOT the expected page — something intercepts");
        if (captive.location)
            captiveStep.detail += QStringLiteral(" (→ ") + OutsideText::plain(*captive.location) + QLatin1Char(')');
    } else {
        captiveStep.detail = OutsideText::plain(captive.error.value_or(noReply));
    }

    // Only the configured status passes. Any other is shown as a reply but counts as a failure.
    const bool httpsOk = https.status && *https.status == c.httpsStatus;
    const Step httpsStep{QStringLiteral("HTTPS"), httpsOk,
                         https.status
                             ? c.httpsHost + QStringLiteral(" → HTTP ") + QString::number(*https.status)
                             : c.httpsHost + QStringLiteral(": ") + OutsideText::plain(https.error.value_or(noReply)),
                         https.ms};

    const bool directOk = direct.status && *direct.status == 200;
    // Taken from any body, whatever the status, so the result can carry an address even if the
    // direct step failed; the step's own detail shows it only on success.
    const std::optional<QString> publicIP =
        direct.body ? OutsideText::plain(publicIPFromTrace(QStringLiteral("ip"), *direct.body)) : std::nullopt;
    Step directStep{QStringLiteral("Direct (no DNS)"), directOk, QString(), direct.ms};
    if (directOk) {
        directStep.detail = c.directIP + QStringLiteral(" answered");
        if (publicIP)
            directStep.detail += QStringLiteral(" · public IP ") + *publicIP;
    } else if (direct.error) {
        directStep.detail = c.directIP + QStringLiteral(": ") + OutsideText::plain(*direct.error);
    } else if (direct.status) {
        directStep.detail = c.directIP + QStringLiteral(": HTTP ") + QString::number(*direct.status);
    } else {
        directStep.detail = c.directIP + QStringLiteral(": ") + noReply;
    }

    // The order matters. HTTPS success wins outright, and so does a direct answer together with an
    // untouched page. A changed page then outranks a DNS failure, since a portal often upsets DNS
    // as well. If the direct probe and DNS both work but HTTPS fails and the page gives no reply,
    // noInternet stays.
    Verdict verdict = Verdict::noInternet;
    if (httpsOk || (directOk && captiveUnchanged))
        verdict = Verdict::online;
    else if (intercepted)
        verdict = Verdict::captivePortal;
    else if (directOk && !dns.ok)
        verdict = Verdict::dnsFailure;

    // Takes the faster of the probes that succeeded: 48 ms for HTTPS and 31 ms direct give 31. The
    // time of a failed probe is ignored, since it may be no more than the timeout.
    std::optional<qint64> latency;
    if (httpsOk && https.ms)
        latency = *https.ms;
    if (directOk && direct.ms)
        latency = latency ? std::min(*latency, *direct.ms) : *direct.ms;

    InternetCheckResult result;
    result.verdict = verdict;
    result.checkedAt = QDateTime::currentDateTime();
    if (!path.interfaces.isEmpty())
        result.primary = path.interfaces.first();
    result.interfaces = path.interfaces;
    result.isExpensive = path.isExpensive;
    result.isConstrained = path.isConstrained;
    // The view lists the steps in this order.
    result.steps = {link, dnsStep, captiveStep, httpsStep, directStep};
    result.perInterface = perInterface;
    result.publicIP = publicIP;
    result.latencyMs = latency;
    return result;
}

// Judges one interface from two probes only. HTTPS success comes first, then a changed page as the
// sign of a portal; after that the detail names the first reason found, with the HTTPS error ahead
// of the captive one.
InternetCheckResult::InterfaceCheck InternetProbe::decideInterface(const InternetCheckResult::Interface &interface,
                                                                   const Configuration &c,
                                                                   const HTTPProbe::Result &captive,
                                                                   const HTTPProbe::Result &https)
{
    InternetCheckResult::InterfaceCheck check;
    check.interface = interface;
    if (https.status && *https.status == c.httpsStatus) {
        check.reachesInternet = true;
        check.detail = QStringLiteral("Internet OK");
        // Set only on success, so the view shows no duration for an interface that failed.
        check.milliseconds = https.ms;
    } else if (captive.status && !(captive.body && captive.body->contains(c.captiveExpected))) {
        check.captivePortal = true;
        check.detail = QStringLiteral("Captive portal (HTTP ") + QString::number(*captive.status) + QLatin1Char(')');
    } else if (https.error) {
        check.detail = OutsideText::plain(*https.error);
    } else if (captive.error) {
        check.detail = OutsideText::plain(*captive.error);
    } else if (https.status) {
        // A wrong status is a reply; "No reply" would mislead.
        check.detail = QStringLiteral("HTTP ") + QString::number(*https.status);
    } else {
        check.detail = QStringLiteral("No reply");
    }
    return check;
}

void InternetProbe::checkInterface(const InternetCheckResult::Interface &interface, const Configuration &c,
                                   QObject *context, InterfaceCheckHandler done)
{
    // An empty optional means "not in yet", which a plain Result could not tell apart from a
    // failed probe.
    struct Pair {
        std::optional<HTTPProbe::Result> captive;
        std::optional<HTTPProbe::Result> https;
    };
    auto pair = std::make_shared<Pair>();
    // Called after each of the two replies. The first finds the other slot empty and does nothing,
    // so the replies may come in either order.
    auto landed = [pair, interface, c, done = std::move(done)] {
        if (pair->captive && pair->https)
            done(decideInterface(interface, c, *pair->captive, *pair->https));
    };
    // Passing the interface name is what sets these two requests apart from those that run makes
    // for the whole path.
    getCaptivePage(c, interface.name, context, [pair, landed](const HTTPProbe::Result &result) {
        pair->captive = result;
        landed();
    });
    getHttps(c, interface.name, context, [pair, landed](const HTTPProbe::Result &result) {
        pair->https = result;
        landed();
    });
}

// Tests all interfaces at the same time and reports once, when the last is done. The list follows
// the input order, not the order of completion.
void InternetProbe::checkEachInterface(const QList<InternetCheckResult::Interface> &interfaces, const Configuration &c,
                                       QObject *context, InterfaceChecksHandler done)
{
    if (interfaces.isEmpty()) {
        // Without this the loop would start nothing and done would not be called at all.
        deliverLater(context, [done] { done({}); });
        return;
    }
    struct Collected {
        QList<std::optional<InternetCheckResult::InterfaceCheck>> checks;
        qsizetype pending = 0;
    };
    auto collected = std::make_shared<Collected>();
    collected->checks.resize(interfaces.size());
    // Set to the full number before the first check starts, so an early answer cannot bring it
    // down to zero.
    collected->pending = interfaces.size();
    for (qsizetype i = 0; i < interfaces.size(); ++i) {
        checkInterface(interfaces.at(i), c, context,
                       [collected, i, done](const InternetCheckResult::InterfaceCheck &check) {
                           // Each check writes to the slot of its own index: if the second
                           // interface answers first, it still comes second in the list.
                           collected->checks[i] = check;
                           if (--collected->pending > 0)
                               return;
                           QList<InternetCheckResult::InterfaceCheck> ordered;
                           // The count has reached zero, so each slot has been filled and can be
                           // read without a test.
                           for (const auto &entry : collected->checks)
                               ordered << *entry;
                           done(ordered);
                       });
    }
}
