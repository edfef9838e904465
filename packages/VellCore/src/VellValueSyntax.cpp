/*
 * Converts value text into numbers, flags, sizes, rectangles and colours, and writes numbers,
 * frames and colours back as text. Size and rectangle text is split by cleanedPieces(), and the
 * pieces go through number(), which checks the shape before it converts. Text that does not parse
 * gives nullopt, except in boolean(), which has no failure result. The writers give nullopt for a
 * non-finite value they would have to write.
 */
#include "VellValueSyntax.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <limits>

namespace {

// ASCII digits alone count here; QChar::isDigit() would also accept digits of other scripts, which
// toLatin1() cannot carry into the conversions below.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Validates the decimal floating-point shape by hand so that nothing locale-dependent (and no
// "inf", "nan" or hexadecimal float) ever reads.
bool hasNumberShape(QStringView t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype intDigits = 0;
    while (i < n && isDigit(t[i])) {
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "+" fail.
    if (intDigits + fracDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, a trailing blank included, rejects the text.
    return i == n;
}

// The returned views point into storage, so the caller must keep it alive and unchanged while
// using them. Braces are dropped without being matched and empty pieces are skipped: "{{1, 2}, {3,
// 4}}" becomes "1,2,3,4" and then four pieces.
QList<QStringView> cleanedPieces(QStringView text, QString &storage)
{
    storage.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ' && c != u'{' && c != u'}')
            storage.append(c);
    }
    QList<QStringView> pieces;
    for (QStringView piece : QStringView(storage).split(u','))
        if (!piece.isEmpty())
            pieces.append(piece);
    return pieces;
}

// Reads the digits from high to low: "1F" gives 1 * 16 + 15 = 31. The length is not checked here;
// colorFromHex() passes exactly two characters.
std::optional<int> hexPair(QStringView pair)
{
    int value = 0;
    for (QChar c : pair) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

bool isHexStripChar(QChar c)
{
    return c == u'#' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

QString fromAscii(const char *first, const char *last)
{
    return QString::fromLatin1(first, last - first);
}

} // namespace

namespace VellValueSyntax {

std::optional<double> number(QStringView text)
{
    if (!hasNumberShape(text))
        return std::nullopt;
    // Lossless, because the shape check let only ASCII characters through.
    const QByteArray ascii = text.toLatin1();
    // The C library's conversion pinned to the C locale, never the process's current one.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(ascii.constData(), &end, cLocale);
    // Overflow such as "1e999" converts to infinity and is rejected here.
    if (end != ascii.constData() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> integer(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    // Empty text or a sign alone has no digits. Past this point the text has at least one
    // character, which the read of *first below relies on.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (!isDigit(text[k]))
            return std::nullopt;
    QByteArray ascii = text.toLatin1();
    const char *first = ascii.constData();
    const char *last = first + ascii.size();
    // std::from_chars accepts a leading minus but not a plus.
    if (*first == '+')
        ++first;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // The digits are already checked, so this catches values outside 64 bits, such as
    // "9223372036854775808".
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

// Case is ignored, but blanks are not trimmed. Empty or unknown text reads as false, so a caller
// cannot tell it from a written "no".
bool boolean(QStringView text)
{
    const QString lower = text.toString().toLower();
    return lower == u"yes" || lower == u"true" || lower == u"1";
}

std::optional<QSizeF> size(QStringView text)
{
    QString storage;
    const QList<QStringView> pieces = cleanedPieces(text, storage);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto w = number(pieces[0]);
    const auto h = number(pieces[1]);
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

std::optional<QRectF> rect(QStringView text)
{
    QString storage;
    const QList<QStringView> pieces = cleanedPieces(text, storage);
    if (pieces.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = number(pieces[i]);
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    // The order is x, y, width, height, and negative sizes are kept as written.
    return QRectF(v[0], v[1], v[2], v[3]);
}

std::optional<VellColor> colorFromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHexStripChar(text[begin]))
        ++begin;
    while (end > begin && isHexStripChar(text[end - 1]))
        --end;
    const QStringView hex = text.sliced(begin, end - begin);
    // Six digits are three components with full alpha; eight carry the alpha last. The even length
    // also keeps the two-character slices below in range. "#FF8000" gives 1, 128/255, 0 and 1.
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    QList<double> components;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const auto v = hexPair(hex.sliced(i, 2));
        if (!v)
            return std::nullopt;
        components.append(*v / 255.0);
    }
    if (components.size() == 3)
        components.append(1.0);
    return VellColor::fromComponents(components);
}

std::optional<QString> numberText(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // Whole numbers below a thousand million in size are written without point or exponent;
    // negative zero becomes "0".
    if (rounded == value && std::fabs(value) < 1e9)
        return QString::number(qint64(rounded));
    char buffer[64];
    // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 is written as
    // "0.3".
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return std::nullopt;
    QString out = fromAscii(buffer, ptr);
    if (out.endsWith(u'.'))
        out.chop(1);
    if (number(out))
        return out;
    // Fifteen digits round values next to the largest double up past it, and the text would read
    // back as infinity (and be dropped); the shortest exact form always reads back.
    const auto [exactEnd, exactEc] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    if (exactEc != std::errc())
        return std::nullopt;
    return fromAscii(buffer, exactEnd);
}

std::optional<QString> frameText(const QRectF &rect)
{
    // A negative width or height is turned positive by moving the origin: (10, 10, -4, 6) is
    // written as "{{6, 10}, {4, 6}}".
    const QRectF r = rect.normalized();
    const double values[4] = {r.x(), r.y(), r.width(), r.height()};
    qint64 out[4];
    for (int i = 0; i < 4; ++i) {
        // NaN would pass both range comparisons below, so it has to be caught first.
        if (!std::isfinite(values[i]))
            return std::nullopt;
        const double rounded = std::round(values[i]);
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
            return std::nullopt;
        out[i] = qint64(rounded);
    }
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(out[0]).arg(out[1]).arg(out[2]).arg(out[3]);
}

std::optional<QString> colorText(const VellColor &color)
{
    const QList<double> &c = color.components();
    double rgba[4];
    if (c.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            rgba[i] = c[i];
    } else if (c.size() == 2) {
        // Two components are a grey level and its alpha.
        rgba[0] = rgba[1] = rgba[2] = c[0];
        rgba[3] = c[1];
    } else {
        return QStringLiteral("#000000FF");
    }
    QString out = QStringLiteral("#");
    for (double v : rgba) {
        if (!std::isfinite(v))
            return std::nullopt;
        // Out-of-range components are clamped: 0.5 scales to 127.5, rounds to 128 and is written
        // "80", while 1.2 ends at "FF". Non-finite values are gone by now, so the cast to int is
        // defined.
        const double scaled = std::clamp(std::round(v * 255.0), 0.0, 255.0);
        out += QStringLiteral("%1").arg(int(scaled), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace VellValueSyntax
