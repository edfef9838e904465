/*
 * Builds network events and words them for display. Each factory starts from a default event and
 * fills in only the fields its case uses, so description() must read no others. An offline event
 * is the default one, unchanged, which ties offline() to the defaults of the class.
 */
#include "NetworkEvent.h"

#include "OutsideText.h"

NetworkEvent NetworkEvent::online(PrimaryNetworkKind kind)
{
    NetworkEvent e;
    e.m_case = Case::online;
    e.m_to = kind;
    return e;
}

NetworkEvent NetworkEvent::switched(PrimaryNetworkKind from, PrimaryNetworkKind to)
{
    NetworkEvent e;
    e.m_case = Case::switched;
    e.m_from = from;
    e.m_to = to;
    return e;
}

NetworkEvent NetworkEvent::ssidChanged(const std::optional<QString> &from, const std::optional<QString> &to)
{
    NetworkEvent e;
    e.m_case = Case::ssidChanged;
    // Names come from outside, so control characters are replaced on the way in and description()
    // can insert them as they are.
    e.m_fromSSID = OutsideText::plain(from);
    e.m_toSSID = OutsideText::plain(to);
    return e;
}

NetworkEvent NetworkEvent::internetVerified(PrimaryNetworkKind kind)
{
    NetworkEvent e;
    e.m_case = Case::internetVerified;
    e.m_to = kind;
    return e;
}

NetworkEvent NetworkEvent::internetLost(InternetCheckResult::Verdict verdict)
{
    NetworkEvent e;
    e.m_case = Case::internetLost;
    e.m_verdict = verdict;
    return e;
}

NetworkEvent NetworkEvent::offline()
{
    return NetworkEvent();
}

namespace {

QString quoted(const std::optional<QString> &name)
{
    // An unknown name shows as a bare question mark, so a network really called "?" still differs
    // by its quotes.
    return name ? QStringLiteral("\u201c") + *name + QStringLiteral("\u201d") : QStringLiteral("?");
}

const QString arrow = QStringLiteral(" \u2192 ");

} // namespace

QString NetworkEvent::description() const
{
    // A switch from Wi-Fi to wired Ethernet reads "Switched Wi-Fi → Ethernet".
    switch (m_case) {
    case Case::online:
        return QStringLiteral("Connected via ") + displayName(m_to);
    case Case::switched:
        return QStringLiteral("Switched ") + displayName(m_from) + arrow + displayName(m_to);
    case Case::ssidChanged:
        return QStringLiteral("Wi-Fi changed ") + quoted(m_fromSSID) + arrow + quoted(m_toSSID);
    case Case::internetVerified:
        return QStringLiteral("Internet OK via ") + displayName(m_to);
    case Case::internetLost:
        return QStringLiteral("Internet lost: ") + InternetCheckResult::title(m_verdict);
    case Case::offline:
        break;
    }
    return QStringLiteral("Offline");
}
