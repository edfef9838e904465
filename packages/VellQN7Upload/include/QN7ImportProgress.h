#pragma once

#include <QString>

#include <optional>

// Progress of the running import, as the views show it.
struct QN7ImportProgress {
    int total = 0;                  // files in all planned units
    int completed = 0;              // files done so far
    std::optional<QString> current; // the file being copied; none before the first copy

    // completed / total; 0 when total is 0 or less. Not clamped.
    double fraction() const;

    bool operator==(const QN7ImportProgress &) const = default;
};
