/*
 * Swaps control characters one for one, so the text keeps its length, and passes an absent value
 * on as absent.
 */
#include "OutsideText.h"

#include "LogText.h"

QString OutsideText::plain(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (isLogControlCharacter(c.unicode()))
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

std::optional<QString> OutsideText::plain(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return plain(*text);
}
