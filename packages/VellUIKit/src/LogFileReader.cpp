/*
 * Reads a log file, whole or just its end, into lines with levels, and filters such lines by level
 * and search text. read goes through the file once: each chunk feeds a counter for the total,
 * while a partial read keeps only a bounded window of the latest bytes. That window is split at
 * line feeds, decoded and cut to the line limit. A file that can't be opened or fully streamed
 * gives the empty contents, not a partial result.
 */
#include "LogFileReader.h"

#include "LogFileBytes.h"

#include <algorithm>
#include <cstring>

const LogFileContents &LogFileContents::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const LogFileContents value;
    return value;
}

namespace {

constexpr bool isBlankByte(unsigned char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20;
}

// Counts non-blank lines over bytes handed in pieces.
class NonBlankCounter {
public:
    void feed(const char *data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (c == '\n') {
                m_count += m_content ? 1 : 0;
                m_content = false;
            } else if (!isBlankByte(c)) {
                m_content = true;
            }
        }
    }
    // A last line without a line feed is still open and is added here; the counter itself doesn't
    // change.
    qint64 finish() const { return m_count + (m_content ? 1 : 0); }

private:
    qint64 m_count = 0;
    // Kept between calls, so a line split across two chunks counts once.
    bool m_content = false;
};

bool isWhiteText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

// For "a", a line of spaces and an unterminated "b", the result is 2.
qint64 LogFileReader::countNonBlankLines(QByteArrayView bytes)
{
    NonBlankCounter counter;
    counter.feed(bytes.data(), bytes.size());
    return counter.finish();
}

LogFileContents LogFileReader::read(const QString &path, bool whole, qsizetype maxLines, qsizetype maxBytes)
{
    const LogFileBytes file(path);
    if (!file.isOpen())
        return LogFileContents::empty();
    maxLines = std::max<qsizetype>(0, maxLines);
    maxBytes = std::max<qsizetype>(0, maxBytes);

    // One pass: count every line, keep only the window at the end. The file may grow or shrink
    // meanwhile; the window is the end of what this pass saw.
    NonBlankCounter counter;
    QByteArray window;
    qint64 seen = 0;
    const bool ok = file.stream([&](const char *data, qsizetype size) {
        counter.feed(data, size);
        seen += size;
        window.append(data, size);
        // Trimming waits for this much surplus, so the kept bytes are not moved for every chunk,
        // yet memory stays bounded.
        if (!whole && window.size() > 2 * maxBytes + LogFileBytes::chunkSize)
            window.remove(0, window.size() - maxBytes);
        return true;
    });
    if (!ok)
        return LogFileContents::empty();
    // Judged by the bytes seen, because trimming may already have cut the window to exactly
    // maxBytes.
    const bool startsLater = !whole && seen > maxBytes;
    if (!whole && window.size() > maxBytes)
        window.remove(0, window.size() - maxBytes);

    // Pieces between line feeds, empty ones left out.
    struct Piece {
        qsizetype start;
        qsizetype size;
    };
    QList<Piece> pieces;
    qsizetype start = 0;
    // This pointer and the offsets in pieces refer to the window's buffer, so the window must not
    // change until the last piece is decoded.
    const char *bytes = window.constData();
    // "a", two line feeds and "b" give the pieces (0, 1) and (3, 1). Without a further line feed,
    // start moves past the end and the loop stops.
    while (start < window.size()) {
        const char *nl = static_cast<const char *>(std::memchr(bytes + start, '\n', size_t(window.size() - start)));
        const qsizetype end = nl ? qsizetype(nl - bytes) : window.size();
        if (end > start)
            pieces.append(Piece{start, end - start});
        start = end + 1;
    }

    LogFileContents out;
    qsizetype first = 0;
    // The window cut into a line (or starts right after one): its first piece is partial.
    if (startsLater && !pieces.isEmpty()) {
        first = 1;
        out.isTail = true;
    }
    // Limits the decoding while leaving a reserve for blank lines dropped below: with maxLines at
    // 100 and 1000 pieces, decoding starts at piece 800. The exact limit follows once the blank
    // lines are gone.
    if (!whole && pieces.size() - first > 2 * maxLines) {
        first = pieces.size() - 2 * maxLines;
        out.isTail = true;
    }
    out.lines.reserve(pieces.size() - first);
    for (qsizetype i = first; i < pieces.size(); ++i) {
        QByteArrayView piece(bytes + pieces[i].start, pieces[i].size);
        // Lines ending in CR LF still carry the carriage return after the split.
        if (piece.endsWith('\r'))
            piece.chop(1);
        QString text = QString::fromUtf8(piece);
        if (isWhiteText(text))
            continue;
        // The level comes from the decoded text, as for any LogLine: an invalid byte decodes to
        // three, which moves the tag. Valid bytes are the decoded text's own, so they serve as is.
        const LogLine::Level level =
            text.contains(QChar::ReplacementCharacter) ? LogLine::levelOf(text.toUtf8()) : LogLine::levelOf(piece);
        // The level is worked out beforehand because the text is moved away here.
        out.lines.append(LogLine(std::move(text), level));
    }
    if (!whole && out.lines.size() > maxLines) {
        out.lines.remove(0, out.lines.size() - maxLines);
        out.isTail = true;
    }
    // The two tests for blank differ: a line with just a no-break space counts by its bytes but is
    // dropped as white text, so the total can exceed the lines kept. The maximum rules out the
    // reverse.
    out.totalLines = std::max<qint64>(counter.finish(), out.lines.size());
    return out;
}

// Cuts tabs and Unicode spaces at both ends, while inner spaces and line breaks stay. A search of
// blanks alone becomes empty, which filter treats as no search.
QString LogFileReader::trimmedSearch(const QString &search)
{
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = search.size();
    while (begin < end && isBlank(search[begin]))
        ++begin;
    while (end > begin && isBlank(search[end - 1]))
        --end;
    return search.mid(begin, end - begin);
}

QList<LogLine> LogFileReader::filter(const QList<LogLine> &lines, bool showError, bool showInfo, bool showDebug,
                                     const QString &search)
{
    const QString needle = trimmedSearch(search);
    QList<LogLine> out;
    for (const LogLine &line : lines) {
        bool shown = false;
        switch (line.level) {
        case LogLine::Level::Error:
            shown = showError;
            break;
        case LogLine::Level::Debug:
            shown = showDebug;
            break;
        case LogLine::Level::Info:
        // Plain lines have no switch of their own and follow showInfo.
        case LogLine::Level::Plain:
            shown = showInfo;
            break;
        }
        // The level is tested first, so a search never brings back a line whose level is switched
        // off; the order of the lines is kept.
        if (shown && (needle.isEmpty() || line.text.contains(needle, Qt::CaseInsensitive)))
            out.append(line);
    }
    return out;
}
