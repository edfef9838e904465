/*
 * Makes text fit for a single log line. Characters that isLogEscapedCharacter picks out become
 * visible escapes, while controlCharactersAsSpaces keeps the length and puts one space for each
 * control character. escapeLogText copies the start that needs no escape in one piece and leaves
 * the rest to appendEscapedLogText.
 */
#include "LogText.h"

void appendEscapedLogText(QString &out, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isLogEscapedCharacter(c)) {
            out.append(ch);
            continue;
        }
        switch (c) {
        case u'\n':
            out.append(QLatin1StringView("\\n"));
            break;
        case u'\r':
            out.append(QLatin1StringView("\\r"));
            break;
        case u'\t':
            out.append(QLatin1StringView("\\t"));
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char buf[6] = {'\\',        'u', hex[(c >> 12) & 0xf], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf],
                                 hex[c & 0xf]};
            out.append(QLatin1StringView(buf, 6));
        }
        }
    }
}

QString escapeLogText(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isLogEscapedCharacter(text[first].unicode()))
        ++first;
    // Also true for empty text.
    if (first == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out.append(QStringView(text).first(first));
    appendEscapedLogText(out, QStringView(text).sliced(first));
    return out;
}

QString controlCharactersAsSpaces(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (isLogControlCharacter(c.unicode()))
            c = u' ';
    return out;
}

QString escapeLogNames(const QStringList &names)
{
    return escapeLogText(names.join(QStringLiteral(", ")));
}
