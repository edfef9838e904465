/*
 * Turns the state of a NetworkStatus into the words the details view shows and copies. Report::of
 * first copies what is needed into a plain Report, and the functions that build rows, steps and
 * the copied text read only that value, so they can run on a hand-made Report with no live status
 * behind it. Parts that come from an internet check appear only once the Report holds a result.
 * The table is the short form, while the copied text also carries the steps of a successful check
 * and the primary interface.
 */
#include "NetworkDetailsView.h"

#include "InternetCheckView.h"
#include "LocalNetworkInfo.h"
#include "NetworkViewParts.h"

using Result = InternetCheckResult;
using Light = NetworkStatus::Light;

NetworkDetailsView::Report NetworkDetailsView::Report::of(const NetworkStatus &status)
{
    Report r;
    r.statusText = status.statusText();
    r.light = status.light();
    r.kind = status.kind();
    r.ssid = status.ssid();
    r.interfaceName = status.interfaceName();
    r.localIP = status.localIP();
    r.internet = status.internet();
    // The status may have been built without an info object; networkLabel then keeps its default.
    if (status.info())
        r.networkLabel = status.info()->networkLabel();
    return r;
}

namespace {

QString kindText(PrimaryNetworkKind kind, const std::optional<QString> &interfaceName)
{
    // Wired Ethernet on en0 gives "Ethernet (en0)"; without an interface name it is just
    // "Ethernet".
    QString text = displayName(kind);
    if (interfaceName)
        text += QStringLiteral(" (") + *interfaceName + QStringLiteral(")");
    return text;
}

QString milliseconds(qint64 ms)
{
    return QString::number(ms) + QStringLiteral(" ms");
}

} // namespace

QString NetworkDetailsView::interfaceText(PrimaryNetworkKind kind, const std::optional<QString> &interfaceName)
{
    // Tested before the name is looked at, so an interface name left in the report never shows
    // beside "None". The copied text calls kindText directly and reads "No network" instead.
    if (kind == PrimaryNetworkKind::unavailable)
        return QStringLiteral("None");
    return kindText(kind, interfaceName);
}

QString NetworkDetailsView::advice(PrimaryNetworkKind kind, Light light, const std::optional<Result> &internet)
{
    if (kind == PrimaryNetworkKind::unavailable)
        return QStringLiteral("No Wi-Fi, Ethernet or cellular connection.");
    // The light is busy during a visible check, so advice from the previous verdict disappears
    // until the new one is in. A background recheck leaves the light, and with it the advice, in
    // place.
    if (light != Light::problem || !internet)
        return QString();
    switch (internet->verdict) {
    case Result::Verdict::captivePortal:
        return QStringLiteral("This network needs a sign-in page — open a browser to log in.");
    case Result::Verdict::dnsFailure:
        return QStringLiteral("The internet answers, but names don't resolve — check the router's DNS.");
    case Result::Verdict::noInternet:
        return QStringLiteral("Connected to the network, but nothing beyond it answers.");
    // Neither verdict has advice of its own. Naming them instead of using a default lets the
    // compiler warn when a verdict is added.
    case Result::Verdict::online:
    case Result::Verdict::offline:
        break;
    }
    return QString();
}

QString NetworkDetailsView::headerSymbol(Light light)
{
    switch (light) {
    case Light::ready:
        return QStringLiteral("checkmark.circle.fill");
    case Light::busy:
        return QStringLiteral("clock.fill");
    // Leaves the switch for the triangle below, which thus also covers a value outside the enum.
    case Light::problem:
        break;
    }
    return QStringLiteral("exclamationmark.triangle.fill");
}

QList<NetworkDetailsView::Row> NetworkDetailsView::rows(const Report &report, const QLocale &locale)
{
    QList<Row> rows;
    // A Wi-Fi name that can't be read is replaced by the general network label here, but by "(name
    // hidden)" in the copied text.
    if (report.kind == PrimaryNetworkKind::wifi)
        rows << Row{QStringLiteral("Wi-Fi network"), report.ssid.value_or(report.networkLabel)};
    rows << Row{QStringLiteral("Interface"), interfaceText(report.kind, report.interfaceName)};
    rows << Row{QStringLiteral("Device IP"), report.localIP.value_or(QStringLiteral("—")), true};
    // The rows below need a check result. Without one the table ends here, with three rows on
    // Wi-Fi and two otherwise.
    if (!report.internet)
        return rows;
    const Result &r = *report.internet;
    if (r.publicIP)
        rows << Row{QStringLiteral("Public IP"), *r.publicIP, true};
    if (r.latencyMs)
        rows << Row{QStringLiteral("Round trip"), milliseconds(*r.latencyMs)};
    for (const Result::InterfaceCheck &check : r.perInterface) {
        // The primary interface is left out because these rows are for the additional ones. With
        // no primary known, each checked interface gets a row.
        if (r.primary && check.interface.name == r.primary->name)
            continue;
        rows << Row{QStringLiteral("Also ") + InternetCheckView::interfaceLabel(check.interface),
                    check.reachesInternet ? QStringLiteral("internet OK") : check.detail};
    }
    rows << Row{QStringLiteral("Checked"), NetworkViewParts::timeText(r.checkedAt.toLocalTime().time(), locale)};
    return rows;
}

QList<NetworkDetailsView::StepRow> NetworkDetailsView::stepRows(const Report &report)
{
    QList<StepRow> steps;
    // The steps explain a failure, so an online verdict yields an empty list, just as a missing
    // result does.
    if (!report.internet || report.internet->verdict == Result::Verdict::online)
        return steps;
    // A step with no recorded outcome counts as not ok, matching the FAIL mark it gets in the
    // copied text.
    for (const Result::Step &step : report.internet->steps)
        steps << StepRow{step.name, step.ok.value_or(false), step.detail};
    return steps;
}

QString NetworkDetailsView::detailsText(const Report &report, const QLocale &locale)
{
    QStringList lines{report.statusText};
    if (report.kind == PrimaryNetworkKind::wifi)
        lines << QStringLiteral("Wi-Fi: ") + report.ssid.value_or(QStringLiteral("(name hidden)"));
    lines << QStringLiteral("Interface: ") + kindText(report.kind, report.interfaceName);
    lines << QStringLiteral("Device IP: ") + report.localIP.value_or(QStringLiteral("—"));
    if (report.internet) {
        const Result &r = *report.internet;
        if (r.publicIP)
            lines << QStringLiteral("Public IP: ") + *r.publicIP;
        if (r.latencyMs)
            lines << QStringLiteral("Round trip: ") + milliseconds(*r.latencyMs);
        // Converted once, so that the date and the time describe the same local moment, even
        // around midnight.
        const QDateTime checked = r.checkedAt.toLocalTime();
        lines << QStringLiteral("Checked: ") + NetworkViewParts::dateText(checked.date(), locale) +
                     QStringLiteral(", ") + NetworkViewParts::timeText(checked.time(), locale);
        // Both marks are four characters wide, which keeps the names after them in one column.
        const auto mark = [](bool ok) { return ok ? QStringLiteral("OK  ") : QStringLiteral("FAIL"); };
        for (const Result::Step &step : r.steps) {
            // A step named DNS with detail "resolved" that took 12 ms becomes "OK   DNS: resolved
            // (12 ms)"; without a duration the brackets are left out.
            QString line = mark(step.ok.value_or(false)) + u' ' + step.name + QStringLiteral(": ") + step.detail;
            if (step.milliseconds)
                line += QStringLiteral(" (") + milliseconds(*step.milliseconds) + u')';
            lines << line;
        }
        for (const Result::InterfaceCheck &check : r.perInterface)
            lines << mark(check.reachesInternet) + u' ' + InternetCheckView::interfaceLabel(check.interface) +
                         QStringLiteral(": ") + check.detail;
    }
    return lines.join(u'\n');
}
