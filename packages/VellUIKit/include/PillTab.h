#pragma once

#include <QString>
#include <QVariant>

#include <optional>

enum class PillTabsSize { small, medium, regular };
enum class PillTabsStyle { accent, neutral, raised };

// One pill of a PillTabs bar. The value is also the tab's identity.
struct PillTab {
    QVariant value;
    QString title;       // drawn as is
    QString systemImage; // a named symbol drawn before the title; empty for none
    // Absent: no spinner and no room for one. False: no spinner, its room kept (so the pill does
    // not change width when it starts). True: the spinner turns.
    std::optional<bool> busy;

    bool operator==(const PillTab &) const = default;
};
