#pragma once

#include <QString>

#include <optional>

// How far the running import of dropped files has got. The queue publishes it while an import
// runs and holds none otherwise.
struct QN7ImportProgress {
    int total = 0;
    int completed = 0;
    // The name of the dropped file being copied, none between files.
    std::optional<QString> current;

    // completed / total; 0 when total is 0 or less. Not clamped.
    double fraction() const { return total > 0 ? double(completed) / double(total) : 0.0; }

    bool operator==(const QN7ImportProgress &) const = default;
};
