#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The values a stamp layer draws on.
struct VellStampContext {
    std::optional<QString> filename;
    QDateTime now = QDateTime::currentDateTime();
    std::optional<QString> packageName;
    std::optional<QString> templateName;
    std::optional<QString> groupCode;

    bool operator==(const VellStampContext &) const = default;

    // One shared context with no texts, its moment fixed at first use.
    static const VellStampContext &empty();
};
