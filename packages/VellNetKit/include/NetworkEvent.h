#pragma once

#include "InternetCheckResult.h"
#include "PrimaryNetworkKind.h"

#include <QMetaType>
#include <QString>

#include <optional>

// One thing the network monitor observed. Payloads a case does not use stay at their defaults,
// so two events are equal exactly when their case and their payloads are.
class NetworkEvent {
public:
    enum class Case { online, switched, ssidChanged, internetVerified, internetLost, offline };

    NetworkEvent() = default;

    static NetworkEvent online(PrimaryNetworkKind kind);
    static NetworkEvent switched(PrimaryNetworkKind from, PrimaryNetworkKind to);
    // The names come from outside: control characters become U+FFFD.
    static NetworkEvent ssidChanged(const std::optional<QString> &from, const std::optional<QString> &to);
    static NetworkEvent internetVerified(PrimaryNetworkKind kind);
    static NetworkEvent internetLost(InternetCheckResult::Verdict verdict);
    static NetworkEvent offline();

    Case eventCase() const { return m_case; }
    // online and internetVerified carry their kind in kind(); switched in from() and to().
    PrimaryNetworkKind kind() const { return m_to; }
    PrimaryNetworkKind from() const { return m_from; }
    PrimaryNetworkKind to() const { return m_to; }
    const std::optional<QString> &fromSSID() const { return m_fromSSID; }
    const std::optional<QString> &toSSID() const { return m_toSSID; }
    InternetCheckResult::Verdict verdict() const { return m_verdict; }

    QString description() const;

    friend bool operator==(const NetworkEvent &, const NetworkEvent &) = default;

private:
    Case m_case = Case::offline;
    PrimaryNetworkKind m_from = PrimaryNetworkKind::unavailable;
    PrimaryNetworkKind m_to = PrimaryNetworkKind::unavailable;
    std::optional<QString> m_fromSSID;
    std::optional<QString> m_toSSID;
    InternetCheckResult::Verdict m_verdict = InternetCheckResult::Verdict::offline;
};

Q_DECLARE_METATYPE(NetworkEvent)
