#include "LogLineMemo.h"

#include <algorithm>

QByteArray LogLineMemo::line(const LogEntry &entry, Cursor &cursor)
{
    // Sinks take the same entries in nearly the same order (two threads may reach the sinks in
    // turn), so a short look ahead of the cursor finds almost every line.
    const std::size_t end = std::min(m_lines.size(), cursor.next + lookAhead);
    for (std::size_t i = cursor.next; i < end; ++i) {
        if (m_lines[i].first == entry) {
            cursor.next = i + 1;
            return m_lines[i].second;
        }
    }
    QByteArray bytes = entry.formattedLine().toUtf8();
    bytes.append('\n');
    if (m_shared && m_lines.size() < capacity) {
        m_lines.emplace_back(entry, bytes);
        if (cursor.next + lookAhead >= m_lines.size())
            cursor.next = m_lines.size();
    }
    return bytes;
}
