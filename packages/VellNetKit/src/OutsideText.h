#pragma once

#include <QString>

#include <optional>

// Text from outside (reply bodies, headers, addresses, server errors, network names) on its way
// into a detail, an event or a status text: every control character becomes U+FFFD, so one
// detail stays one line of a copied report.
class OutsideText {
public:
    static QString plain(const QString &text);
    static std::optional<QString> plain(const std::optional<QString> &text);
};
