/*
 * Turns an InternetCheckResult into the texts, tints and rows that the view displays. The
 * functions work from their arguments alone and touch no widgets; follow calls them and passes the
 * rows on to the rebuild methods, which compare them with the previous ones. Missing values become
 * a dash, an empty string or no row at all, depending on the row.
 */
#include "InternetCheckView.h"

#include "NetworkViewParts.h"

#include <algorithm>

using Result = InternetCheckResult;

// Gives for example "Wi-Fi (wlan0)"; the name tells two interfaces of the same kind apart.
QString InternetCheckView::interfaceLabel(const Result::Interface &interface)
{
    return Result::displayName(interface.kind) + QStringLiteral(" (") + interface.name + QStringLiteral(")");
}

InternetCheckView::VerdictLine InternetCheckView::verdictLine(const std::optional<Result> &result)
{
    if (!result)
        return {QString(), QStringLiteral("Checking…"), NetworkTint::secondary};
    // Red is the starting value and stays for noInternet and offline; the other verdicts replace
    // it.
    NetworkTint tint = NetworkTint::red;
    switch (result->verdict) {
    case Result::Verdict::online:
        tint = NetworkTint::green;
        break;
    case Result::Verdict::captivePortal:
    case Result::Verdict::dnsFailure:
        tint = NetworkTint::orange;
        break;
    case Result::Verdict::noInternet:
    case Result::Verdict::offline:
        break;
    }
    return {Result::symbolName(result->verdict), result->summary(), tint};
}

QString InternetCheckView::checkedLine(const Result &result, const QLocale &locale)
{
    // Converted before time() is taken, so a stamp kept in UTC still shows the user's clock time.
    return QStringLiteral("Checked ") + NetworkViewParts::timeText(result.checkedAt.toLocalTime().time(), locale);
}

namespace {

qsizetype passedCount(const QList<InternetCheckView::CheckRow> &checks)
{
    return std::count_if(checks.begin(), checks.end(), [](const InternetCheckView::CheckRow &c) { return c.ok; });
}

} // namespace

QString InternetCheckView::countLine(const QList<CheckRow> &checks)
{
    return QString::number(passedCount(checks)) + QStringLiteral(" of ") + QString::number(checks.size()) +
           QStringLiteral(" passed");
}

NetworkTint InternetCheckView::countTint(const QList<CheckRow> &checks)
{
    // 4 of 5 gives red. An empty list gives 0 == 0 and so the neutral tint, not a failure.
    return passedCount(checks) == checks.size() ? NetworkTint::secondary : NetworkTint::red;
}

QString InternetCheckView::durationText(const std::optional<qint64> &milliseconds)
{
    return milliseconds ? QString::number(*milliseconds) + QStringLiteral(" ms") : QString();
}

QList<InternetCheckView::Row> InternetCheckView::networkRows(const Result &result, const std::optional<QString> &ssid,
                                                             const std::optional<QString> &ssidNote)
{
    QList<Row> rows;
    rows << Row{QStringLiteral("Using"), result.primary ? interfaceLabel(*result.primary) : QStringLiteral("—")};
    const auto isWiFi = [](const Result::Interface &i) { return i.kind == Result::InterfaceKind::wifi; };
    // The row appears even if Wi-Fi is only a secondary interface. Without a name it shows the
    // note, and without a note a dash; InternetChecker sets a note only when Wi-Fi is the primary
    // network.
    if ((result.primary && isWiFi(*result.primary)) ||
        std::any_of(result.interfaces.begin(), result.interfaces.end(), isWiFi)) {
        if (ssid)
            rows << Row{QStringLiteral("Wi-Fi network"), *ssid, NetworkTint::primary};
        else
            rows << Row{QStringLiteral("Wi-Fi network"), ssidNote.value_or(QStringLiteral("—")),
                        NetworkTint::secondary};
    }
    // Entry 0 is the primary that "Using" already names, so the list starts at 1: with wlan0, eth0
    // and wwan0 only the last two appear here.
    if (result.interfaces.size() >= 2) {
        QStringList others;
        for (qsizetype i = 1; i < result.interfaces.size(); ++i)
            others << interfaceLabel(result.interfaces.at(i));
        rows << Row{QStringLiteral("Also available"), others.join(QStringLiteral(", "))};
    }
    // The last field makes the value selectable, so the user can copy it.
    if (result.publicIP)
        rows << Row{QStringLiteral("Public IP"), *result.publicIP, NetworkTint::primary, true};
    if (result.latencyMs)
        rows << Row{QStringLiteral("Round trip"), durationText(result.latencyMs)};
    if (result.isExpensive)
        rows << Row{QStringLiteral("Metered"), QStringLiteral("Yes (cellular / hotspot)")};
    // Linux has no low data mode, so isConstrained never shows a row.
    return rows;
}

QList<InternetCheckView::CheckRow> InternetCheckView::stepRows(const Result &result)
{
    QList<CheckRow> rows;
    // A step whose ok has no value counts as not passed and shows in red.
    for (const Result::Step &step : result.steps)
        rows << CheckRow{step.name, step.ok.value_or(false), step.milliseconds, step.detail};
    return rows;
}

QList<InternetCheckView::CheckRow> InternetCheckView::interfaceRows(const Result &result)
{
    QList<CheckRow> rows;
    // A captive portal on an interface counts as not passed, since only reachesInternet decides.
    for (const Result::InterfaceCheck &check : result.perInterface)
        rows << CheckRow{interfaceLabel(check.interface), check.reachesInternet, check.milliseconds, check.detail};
    return rows;
}
