/*
 * Works out the text a stamp layer prints. The layer's key selects a source in the context, such
 * as the file name, the current time or the package name; file names can lose their extension or
 * image number, and times go through a pattern translation for QLocale. The layer's prefix is
 * added last, and only when a value was found.
 */
#include "VellStampText.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

QString withoutLastExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start marks a hidden file, not an extension: ".cover" stays whole, while
    // "a.b.jpg" becomes "a.b".
    if (dot <= 0)
        return name;
    return name.left(dot);
}

std::optional<QString> lastExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A trailing dot counts as no extension, so "photo." gives nullopt.
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    return name.sliced(dot + 1);
}

// Turns a Unicode date pattern of the kind our named formats use into QLocale's own pattern
// language: day names (E) and the day-period marker (a) are spelled differently there, and
// every other letter Qt would take as a field is quoted when the Unicode pattern quotes it.
QString qtPattern(const QString &unicodePattern)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = unicodePattern.size();
    while (i < n) {
        const QChar c = unicodePattern[i];
        if (c == u'\'') {
            // Both pattern languages quote literals the same way ('' is an apostrophe).
            qsizetype j = i + 1;
            while (j < n && unicodePattern[j] != u'\'')
                ++j;
            // The quoted part is copied with both quotes. If the closing quote is missing, j
            // equals n and std::min keeps the slice within the string.
            out += unicodePattern.sliced(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        // Repeated letters form one field, so the whole run is measured first: "EEEE, MMMM d" has
        // a run of four E, which becomes dddd.
        qsizetype run = 1;
        while (i + run < n && unicodePattern[i + run] == c)
            ++run;
        const QString letters(run, c);
        // Fewer than four E give the short day name, and a run of a gives a single AP, so "h:mm:ss
        // aa" becomes "h:mm:ss AP". Other letters come out quoted and print as themselves.
        if (c == u'E')
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
        else if (c == u'a')
            out += QStringLiteral("AP");
        else if (c == u'y' || c == u'M' || c == u'd' || c == u'h' || c == u'H' || c == u'm' || c == u's')
            out += letters;
        else if (c.isLetter())
            out += u'\'' + letters + u'\'';
        else
            out += letters;
        i += run;
    }
    return out;
}

QString formatted(const QDateTime &when, const QString &unicodePattern)
{
    // The time is shown in the local zone, and day and month names follow the default locale.
    return QLocale().toString(when.toLocalTime(), qtPattern(unicodePattern));
}

} // namespace

std::optional<QString> VellStampLayer::namedDateFormat(const QString &name)
{
    if (name == u"shortDate")
        return QStringLiteral("MM-dd-yyyy");
    if (name == u"abrevDate")
        return QStringLiteral("EEE, MMM d, yyyy");
    if (name == u"longDate")
        return QStringLiteral("EEEE, MMMM d, yyyy");
    return std::nullopt;
}

std::optional<QString> resolveStampValue(const VellStampLayer &layer, const VellStampContext &context)
{
    // Keys are compared in lower case, so the literals below must be lower case as well.
    const QString key = layer.key.toLower();
    std::optional<QString> value;
    if (key == u"filename") {
        if (!context.filename)
            return std::nullopt;
        const QString &name = *context.filename;
        if (layer.hideImageNumber) {
            const QString stem = withoutLastExtension(name);
            // Only digits after the last underscore, at the very end of the stem, count as the
            // image number.
            static const QRegularExpression imageNumber(QStringLiteral("_[0-9]+$"));
            const QRegularExpressionMatch match = imageNumber.match(stem);
            if (!match.hasMatch()) {
                value = layer.hideExtension ? stem : name;
            } else {
                // For "IMG_0042.jpg" the stem is "IMG_0042" and the match starts at 3, so the
                // prefix is "IMG" and the value "IMG.jpg", or "IMG" with the extension hidden.
                const QString prefix = stem.left(match.capturedStart());
                const auto extension = lastExtension(name);
                if (layer.hideExtension || !extension)
                    value = prefix;
                else
                    value = prefix + u'.' + *extension;
            }
        } else {
            value = layer.hideExtension ? withoutLastExtension(name) : name;
        }
    } else if (key == u"date") {
        const auto pattern = VellStampLayer::namedDateFormat(layer.stringFormat);
        // A format name that is not known is printed as it stands, not used as a pattern.
        value = pattern ? formatted(context.now, *pattern) : layer.stringFormat;
    } else if (key == u"time") {
        value = formatted(context.now, QStringLiteral("h:mm:ss aa"));
    } else if (key == u"groupcode") {
        value = context.groupCode;
    } else if (key.startsWith(u"package")) {
        value = context.packageName;
    } else if (key.startsWith(u"template")) {
        value = context.templateName;
    } else if (key.startsWith(u"customfilenamepart")) {
        if (!context.filename)
            return std::nullopt;
        const QStringList parts = withoutLastExtension(*context.filename).split(u'_');
        QString letter = key;
        letter.remove(QStringLiteral("customfilenamepart_"));
        // Letters a to e pick parts 0 to 4. With "school_class_03.jpg", part b is "class"; d is
        // index 3 of three parts and leaves no value.
        if (letter.size() == 1 && letter[0] >= u'a' && letter[0] <= u'e') {
            const int index = letter[0].unicode() - u'a';
            if (index < parts.size())
                value = parts[index];
        }
    }
    // No value means no stamp text at all, not a bare prefix; an empty value that was found still
    // gets the prefix.
    if (!value)
        return std::nullopt;
    return layer.prefixString + *value;
}
