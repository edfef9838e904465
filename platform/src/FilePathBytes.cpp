/*
 * Converts file paths between raw bytes and text when the bytes may not be valid UTF-8. A shared
 * decoder turns valid sequences into characters and hands each remaining byte to the caller's
 * function, which decides how it appears. carriedAsText maps such bytes to lone low surrogates
 * that bytesOfCarried turns back, so that pair is reversible; readableName and logText are for
 * display only.
 */
#include "FilePathBytes.h"

#include <QFile>

#include <functional>

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
qsizetype validSequence(const QByteArray &bytes, qsizetype at, char32_t *code)
{
    const auto byte = [&bytes](qsizetype i) { return uchar(bytes.at(i)); };
    const uchar lead = byte(at);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    qsizetype length;
    char32_t value;
    char32_t least;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        // The lead byte's payload bits start the value, and each continuation byte adds six: C3 A9
        // gives 3, then (3 << 6) | 0x29 = 0xE9.
        value = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        value = lead & 0x0f;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid, which also keeps the loop
    // below within the array.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const uchar next = byte(at + i);
        if ((next & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3f);
    }
    // The least value rejects overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    *code = value;
    return length;
}

// Walks the bytes: `valid` gets each decoded character, `stray` each byte outside a valid sequence.
QString decode(const QByteArray &bytes, const std::function<void(QString &, uchar)> &stray)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        if (const qsizetype length = validSequence(bytes, at, &code); length > 0) {
            text += QString::fromUcs4(&code, 1);
            at += length;
        } else {
            stray(text, uchar(bytes.at(at)));
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still decoded.
            ++at;
        }
    }
    return text;
}

} // namespace

bool FilePathBytes::survivesText(const QByteArray &path)
{
    // Tests the round trip through Qt's own file name encoding, not through the decoder above.
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

QString FilePathBytes::carriedAsText(const QByteArray &path)
{
    // Stray bytes are 0x80 or higher, since lower ones decode as ASCII, so they land in 0xDC80 to
    // 0xDCFF. Valid UTF-8 never yields a lone surrogate, so the two cannot be confused.
    return decode(path, [](QString &text, uchar byte) { text += QChar(char16_t(0xdc00 + byte)); });
}

QByteArray FilePathBytes::bytesOfCarried(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Real pairs must be recognised first: their low half can fall in the range used for
        // carried bytes.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            bytes += QStringView(text).mid(i, 2).toUtf8();
            ++i;
        } else if (c >= 0xdc80 && c <= 0xdcff) {
            bytes += char(c - 0xdc00);
        } else {
            bytes += QStringView(text).mid(i, 1).toUtf8();
        }
    }
    return bytes;
}

QString FilePathBytes::readableName(const QByteArray &name)
{
    // Shows a stray byte as the Latin-1 character of the same value: 0xE9 becomes é.
    return decode(name, [](QString &text, uchar byte) { text += QChar(char16_t(byte)); });
}

QString FilePathBytes::logText(const QByteArray &path)
{
    return decode(path, [](QString &text, uchar byte) {
        text += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    });
}
