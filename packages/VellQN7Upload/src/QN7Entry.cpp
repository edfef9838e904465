/*
 * Turns a file's path and metadata into an entry whose sort key is worked out once, in make(). The
 * key is the relative path in composed form, with a flag for UTF-16 units from 0xD800 on.
 * relLess() uses the flags to choose between a plain comparison and one that corrects for
 * surrogates, so that paths end up in code point order.
 */
#include "QN7Entry.h"

#include "QN7Naming.h"

#include <algorithm>
#include <chrono>

QN7Nanos qn7MonotonicNow()
{
    // The steady clock never jumps with the wall clock, but its epoch is arbitrary: only
    // differences between two readings mean anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QN7Entry QN7Entry::make(const QString &path, const QString &rel, QN7ItemKind kind, qint64 size, qint64 mdate,
                        const QString &name)
{
    QN7Entry e;
    e.path = path;
    e.rel = rel;
    e.kind = kind;
    if (!name.isEmpty()) {
        e.name = name;
    } else {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        e.name = slash >= 0 ? path.mid(slash + 1) : path;
    }
    e.code = QN7Naming::code(e.name);
    e.size = size;
    e.mdate = mdate;
    e.pairKey = QN7Naming::pairKey(rel, kind).value_or(QString());
    // Text wholly below U+0300 is already in composed form, so plain ASCII paths skip the
    // normalization.
    bool composed = true;
    for (QChar c : rel) {
        if (c.unicode() >= 0x300) {
            composed = false;
            break;
        }
    }
    e.relKey = composed ? rel : rel.normalized(QString::NormalizationForm_C);
    if (!composed)
        for (QChar c : std::as_const(e.relKey))
            if (c.unicode() >= 0xd800)
                e.relKeyWide = true;
    return e;
}

namespace {

// UTF-16 order differs from code point order only where surrogates meet U+E000..U+FFFF.
inline char32_t orderKey(char16_t c)
{
    // Surrogates move up to 0xF800..0xFFFF and 0xE000..0xFFFF moves down to 0xD800..0xF7FF. U+FF21
    // gives 0xF721 and U+1F600, whose first unit is 0xD83D, gives 0xF83D, so U+FF21 comes first as
    // its code point demands.
    if (c >= 0xd800 && c <= 0xdfff)
        return char32_t(c) + 0x2000;
    if (c >= 0xe000)
        return char32_t(c) - 0x800;
    return c;
}

} // namespace

bool QN7Entry::relLess(const QString &a, const QString &b)
{
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    const auto mm = std::mismatch(pa, pa + n, pb);
    // No difference within the shorter length: a prefix sorts first, "a" before "a/b".
    if (mm.first == pa + n)
        return a.size() < b.size();
    return orderKey(*mm.first) < orderKey(*mm.second);
}

bool QN7Entry::relLess(const QN7Entry &a, const QN7Entry &b)
{
    // Where neither path holds characters from U+D800 on, UTF-16 order is code point order and
    // the fast comparison serves.
    if (!a.relKeyWide || !b.relKeyWide)
        return a.relKey.compare(b.relKey, Qt::CaseSensitive) < 0;
    return relLess(a.relKey, b.relKey);
}

QList<QN7Entry> QN7Job::files() const
{
    QList<QN7Entry> out{primary};
    if (thumbnail)
        out << *thumbnail;
    return out;
}
