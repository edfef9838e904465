/*
 * Remembers text widths and elided texts per font slot. metrics() must be called with the slot's
 * font before advance() or elided(), which measure with the stored metrics and never see the font.
 * A changed font drops that slot's entries and leaves the others.
 */
#include "QN7RowTextCache.h"

const QFontMetrics &QN7RowTextCache::metrics(int slot, const QFont &font)
{
    Slot &s = m_slots.at(size_t(slot));
    if (!s.set || s.font != font) {
        if (s.set) {
            // Another font (a new style or scale): what this slot measured no longer holds.
            m_advances.removeIf([slot](const auto &it) { return it.key().slotAndMode % slotCount == slot; });
            m_elided.removeIf([slot](const auto &it) { return it.key().slotAndMode % slotCount == slot; });
        }
        s.font = font;
        s.metrics = QFontMetrics(font);
        s.set = true;
    }
    return s.metrics;
}

int QN7RowTextCache::advance(int slot, const QString &text)
{
    // Width -1 marks a plain measurement, which has no width limit.
    const Key key{text, -1, slot};
    const auto found = m_advances.constFind(key);
    if (found != m_advances.cend())
        return *found;
    makeRoom();
    const int width = m_slots.at(size_t(slot)).metrics.horizontalAdvance(text);
    m_advances.insert(key, width);
    return width;
}

QString QN7RowTextCache::elided(int slot, const QString &text, Qt::TextElideMode mode, int width)
{
    // Packs mode and slot into one number, from which metrics() recovers the slot by remainder:
    // with 8 slots, mode 1 and slot 3 give 11, and 11 % 8 is 3.
    const Key key{text, width, int(mode) * slotCount + slot};
    const auto found = m_elided.constFind(key);
    if (found != m_elided.cend())
        return *found;
    makeRoom();
    QString shown = m_slots.at(size_t(slot)).metrics.elidedText(text, mode, width);
    m_elided.insert(key, shown);
    return shown;
}

void QN7RowTextCache::makeRoom()
{
    // Both maps share one limit and are emptied together; lost entries are simply measured again.
    if (m_advances.size() + m_elided.size() < capacity)
        return;
    m_advances.clear();
    m_elided.clear();
}
