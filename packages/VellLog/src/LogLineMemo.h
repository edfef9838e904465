#pragma once

#include "LogEntry.h"

#include <QByteArray>

#include <utility>
#include <vector>

// Formats each entry of one writer pass once, however many sinks write it: the console and the
// file take the same lines, and formatting them is a good part of what a line costs.
class LogLineMemo {
public:
    // Each sink reads the pass's entries in its own order; the cursor keeps its place.
    struct Cursor {
        std::size_t next = 0;
    };
    // The entry's line in UTF-8 with its line end.
    QByteArray line(const LogEntry &entry, Cursor &cursor);
    // Starts a pass; with a single sink there is nothing to share and nothing is kept.
    void start(bool shared)
    {
        m_lines.clear();
        m_shared = shared;
    }
    void clear() { m_lines.clear(); }

private:
    // Bounded, so a burst of a hundred thousand lines is formatted twice rather than held twice.
    static constexpr std::size_t capacity = 4096;
    static constexpr std::size_t lookAhead = 8;
    std::vector<std::pair<LogEntry, QByteArray>> m_lines;
    bool m_shared = true;
};
