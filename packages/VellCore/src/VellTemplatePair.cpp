/*
 * Pairs landscape and portrait versions of a template by file name. parse splits a name into a
 * stem and an orientation taken from its last word; findSibling applies it to the current file and
 * to each XML file in the same folder, looking for the same stem with the desired orientation, or
 * failing that a neutral one.
 */
#include "VellTemplatePair.h"

#include "VellXmlEvents.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\x0b' || c == u'\x0c' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

// Strips spaces and tabs from both ends but stops at a line break; text made only of spaces comes
// out empty.
QString trimmedKeepingLineBreaks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace() && !isLineBreak(text[begin]))
        ++begin;
    while (end > begin && text[end - 1].isSpace() && !isLineBreak(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool hasXmlExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The name needs something before the dot, so a file called just ".xml" does not count.
    return dot > 0 && fileName.sliced(dot + 1).compare(u"xml", Qt::CaseInsensitive) == 0;
}

} // namespace

namespace VellTemplatePair {

Parsed parse(const QString &filePath)
{
    const QString stem = VellXmlEvents::nameWithoutLastExtension(filePath);
    const QString trimmed = trimmedKeepingLineBreaks(stem);
    qsizetype cut = -1;
    // Searches backwards for the last underscore or space. "Wedding_LS" gives cut 7 and the word
    // "ls", hence the stem "Wedding" and landscape.
    for (qsizetype i = trimmed.size() - 1; i >= 0; --i) {
        if (trimmed[i] == u'_' || trimmed[i].isSpace()) {
            cut = i;
            break;
        }
    }
    if (cut < 0)
        return {stem, VellTemplateOrientation::neutral};
    const QString word = trimmed.sliced(cut + 1).toLower();
    static const QStringList landscapeWords{QStringLiteral("ls"), QStringLiteral("l"), QStringLiteral("landscape"),
                                            QStringLiteral("lns")};
    static const QStringList portraitWords{QStringLiteral("prt"), QStringLiteral("p"), QStringLiteral("portrait")};
    if (landscapeWords.contains(word))
        return {trimmed.left(cut), VellTemplateOrientation::landscape};
    if (portraitWords.contains(word))
        return {trimmed.left(cut), VellTemplateOrientation::portrait};
    // An unknown last word belongs to the name, so "Team Photo" keeps its full stem, untrimmed,
    // and is neutral.
    return {stem, VellTemplateOrientation::neutral};
}

std::optional<QString> findSibling(const QString &currentPath, VellTemplateOrientation desired)
{
    const QFileInfo current(currentPath);
    const QString currentAbsolute = current.absoluteFilePath();
    const Parsed own = parse(currentAbsolute);
    // A file already in the desired orientation has no sibling to look for.
    if (own.orientation == desired)
        return std::nullopt;
    QDir folder = current.absoluteDir();
    if (!folder.isReadable())
        return std::nullopt;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QString ownStem = own.stem.toLower();
    std::optional<QString> neutral;
    for (const QString &name : names) {
        if (!hasXmlExtension(name))
            continue;
        const Parsed candidate = parse(name);
        if (candidate.stem.toLower() != ownStem)
            continue;
        const QString path = folder.absoluteFilePath(name);
        // An exact orientation ends the search at once, whereas a neutral file is only remembered,
        // as a better match may still follow.
        if (candidate.orientation == desired)
            return path == currentAbsolute ? std::nullopt : std::optional<QString>(path);
        // The listing is unsorted, so among several neutral files the one kept depends on
        // directory order.
        if (candidate.orientation == VellTemplateOrientation::neutral && !neutral)
            neutral = path;
    }
    // The current file may itself be the neutral match and must not be returned as its own
    // sibling.
    if (neutral && *neutral != currentAbsolute)
        return neutral;
    return std::nullopt;
}

} // namespace VellTemplatePair
