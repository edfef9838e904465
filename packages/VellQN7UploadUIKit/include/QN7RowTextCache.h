#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <array>

// The widths and elided forms of list rows' texts, each worked out once per text, font and
// width. A list repaints its rows every frame while uploads come and go, and measuring and
// eliding a text shapes it anew each time; most rows' texts stay as they were between frames.
// Fonts are held in a few numbered slots (a row's name font, its caption font); a slot given
// another font forgets what was measured with the old one. Keeps at most `capacity` texts, then
// starts afresh. Main thread only, like the delegates that own it.
class QN7RowTextCache {
public:
    static constexpr int slotCount = 2;
    static constexpr qsizetype capacity = 4096;

    // The slot's font and metrics; a new font clears what the slot measured.
    const QFontMetrics &metrics(int slot, const QFont &font);
    int advance(int slot, const QString &text);
    QString elided(int slot, const QString &text, Qt::TextElideMode mode, int width);

private:
    struct Key {
        QString text;
        int width; // -1 for the whole text's advance
        int slotAndMode;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.width, key.slotAndMode); }
    struct Slot {
        QFont font;
        QFontMetrics metrics{QFont()};
        bool set = false;
    };
    void makeRoom();

    std::array<Slot, slotCount> m_slots;
    QHash<Key, int> m_advances;
    QHash<Key, QString> m_elided;
};
