/*
 * Turns verdicts and interface kinds into raw strings, titles and symbol names, and raw strings
 * back into enum values. Two constant tables hold the text: textOf indexes them by enumerator for
 * the way out, and fromRaw searches them for the way back. summary joins a title, the primary
 * interface and the latency into one line for a whole result.
 */
#include "InternetCheckResult.h"

#include <array>

namespace {

struct VerdictText {
    InternetCheckResult::Verdict value;
    const char *raw;
    const char *title;
    const char *symbol;
};

// Rows must stand in the order of the Verdict enumerators: textOf uses the enumerator as the index
// and does not compare value. A new verdict needs its row at the matching position.
constexpr std::array<VerdictText, 5> verdictTexts{{
    {InternetCheckResult::Verdict::online, "online", "Online", "checkmark.circle.fill"},
    {InternetCheckResult::Verdict::captivePortal, "captivePortal", "Sign-in required (captive portal)",
     "hand.raised.circle.fill"},
    {InternetCheckResult::Verdict::dnsFailure, "dnsFailure", "DNS not working", "questionmark.circle.fill"},
    {InternetCheckResult::Verdict::noInternet, "noInternet", "Connected, but no internet",
     "exclamationmark.triangle.fill"},
    {InternetCheckResult::Verdict::offline, "offline", "Offline", "wifi.slash"},
}};

struct KindText {
    InternetCheckResult::InterfaceKind value;
    const char *raw;
    const char *display;
};

// Bound to the order of InterfaceKind in the same way.
constexpr std::array<KindText, 5> kindTexts{{
    {InternetCheckResult::InterfaceKind::wifi, "wifi", "Wi-Fi"},
    {InternetCheckResult::InterfaceKind::wiredEthernet, "wiredEthernet", "Ethernet"},
    {InternetCheckResult::InterfaceKind::cellular, "cellular", "Cellular"},
    {InternetCheckResult::InterfaceKind::loopback, "loopback", "Loopback"},
    {InternetCheckResult::InterfaceKind::other, "other", "Other"},
}};

const VerdictText &textOf(InternetCheckResult::Verdict verdict)
{
    return verdictTexts[static_cast<size_t>(verdict)];
}

const KindText &textOf(InternetCheckResult::InterfaceKind kind)
{
    return kindTexts[static_cast<size_t>(kind)];
}

// Raw values match exactly, case included.
template <typename Texts>
auto fromRaw(const Texts &texts, const QString &raw) -> std::optional<decltype(texts[0].value)>
{
    for (const auto &text : texts) {
        if (raw == QLatin1String(text.raw))
            return text.value;
    }
    // "wifi" finds a kind but "WiFi" ends here; the caller gets no value rather than a default.
    return std::nullopt;
}

} // namespace

QString InternetCheckResult::summary() const
{
    if (verdict == Verdict::offline)
        return QStringLiteral("Offline");
    // With Wi-Fi as primary and 23 ms this gives "Online via Wi-Fi · 23 ms"; a missing part is
    // left out together with its separator.
    if (verdict == Verdict::online) {
        QString text = QStringLiteral("Online");
        if (primary)
            text += QStringLiteral(" via ") + displayName(primary->kind);
        if (latencyMs)
            text += QStringLiteral(" · ") + QString::number(*latencyMs) + QStringLiteral(" ms");
        return text;
    }
    // Latency is left out for these verdicts, although a dnsFailure can carry one from the direct
    // probe: "DNS not working — Wi-Fi".
    QString text = title(verdict);
    if (primary)
        text += QStringLiteral(" — ") + displayName(primary->kind);
    return text;
}

QString InternetCheckResult::rawValue(Verdict verdict)
{
    return QString::fromLatin1(textOf(verdict).raw);
}

std::optional<InternetCheckResult::Verdict> InternetCheckResult::verdictFromRawValue(const QString &raw)
{
    return fromRaw(verdictTexts, raw);
}

QString InternetCheckResult::title(Verdict verdict)
{
    return QString::fromUtf8(textOf(verdict).title);
}

QString InternetCheckResult::symbolName(Verdict verdict)
{
    return QString::fromLatin1(textOf(verdict).symbol);
}

QString InternetCheckResult::rawValue(InterfaceKind kind)
{
    return QString::fromLatin1(textOf(kind).raw);
}

std::optional<InternetCheckResult::InterfaceKind> InternetCheckResult::interfaceKindFromRawValue(const QString &raw)
{
    return fromRaw(kindTexts, raw);
}

QString InternetCheckResult::displayName(InterfaceKind kind)
{
    return QString::fromLatin1(textOf(kind).display);
}
