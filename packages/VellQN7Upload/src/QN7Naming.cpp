/*
 * Sorts file names into movies, photos and movie thumbnails, and derives from a name its code, its
 * numbered variants, its MIME type and its partner. Everything is worked out from the text; the
 * disk is not looked at. extensionDot() sets what counts as an extension, and kind() repeats its
 * rule on a view for the inner one. A name goes through kind() first, since split(), numbered()
 * and pairKey() depend on the kind it is given. partners() then joins movies and thumbnails whose
 * pairKey() is the same.
 */
#include "QN7Naming.h"

#include "QN7Entry.h"

#include <cstdlib>

namespace {

QStringView lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringView(path) : QStringView(path).mid(slash + 1);
}

// Index of the "." that starts the extension of the last component, or -1.
qsizetype extensionDot(const QString &name)
{
    const QStringView last = lastComponent(name);
    // A dot at the start or the end of the last component starts no extension: ".hidden" and
    // "name." have none.
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot <= 0 || dot == last.size() - 1)
        return -1;
    // Turns the position in the last component into one in the whole name: "a.b/clip.mov" has 12
    // characters, its last component 8 with the dot at 4, so 12 - 8 + 4 = 8.
    return name.size() - last.size() + dot;
}

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Whether `text` lower-cased is `asciiExt` lower-cased, `asciiExt` being ASCII: the test the
// naming rules make, without lower-casing into new strings.
bool lowerEquals(QStringView asciiExt, const QString &text)
{
    // Both tests are needed before comparing in place: with ASCII on both sides, each character
    // lower-cases to exactly one.
    if (text.size() == asciiExt.size() && isAscii(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (asciiLower(text[i].unicode()) != asciiLower(asciiExt[i].unicode()))
                return false;
        return true;
    }
    if (isAscii(text))
        return false;
    // Outside ASCII only the full Unicode rule says what a character lower-cases to (the Kelvin
    // sign to "k"); the extension itself is ASCII, so it compares as it stands lower-cased.
    const QString lower = text.toLower();
    // The size is compared only after lower-casing, because that can change the number of
    // characters.
    if (lower.size() != asciiExt.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i)
        if (lower[i].unicode() != asciiLower(asciiExt[i].unicode()))
            return false;
    return true;
}

bool isMovieExtension(QStringView asciiExt, const QStringList &movieExtensions)
{
    for (const QString &m : movieExtensions)
        if (lowerEquals(asciiExt, m))
            return true;
    return false;
}

// The classification with every text lower-cased first: for extensions outside ASCII.
std::optional<QN7ItemKind> kindByLowerCasing(const QString &name, const QStringList &movieExtensions)
{
    QSet<QString> movies;
    for (const QString &ext : movieExtensions)
        movies.insert(ext.toLower());
    const QString lower = name.toLower();
    const QString ext = QN7Naming::extension(lower);
    if (ext.isEmpty())
        return std::nullopt;
    // Movies are asked first here as in kind(), so an extension in the movie list wins even if it
    // is also a photo extension. Both ways must keep giving the same answer.
    if (movies.contains(ext))
        return QN7ItemKind::movie;
    if (!QN7Naming::photoExtensions().contains(ext))
        return std::nullopt;
    if (ext == u"png")
        return QN7ItemKind::photo;
    const QString inner = QN7Naming::extension(QN7Naming::removingExtension(lower));
    if (!inner.isEmpty() && movies.contains(inner))
        return QN7ItemKind::movieThumbnail;
    return QN7ItemKind::photo;
}

} // namespace

namespace QN7Naming {

const QSet<QString> &photoExtensions()
{
    static const QSet<QString> set{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    return set;
}

const QRegularExpression &numberSuffixPattern()
{
    static const QRegularExpression pattern = [] {
        // Takes a whole run of numbers at the end, so "clip-2-3" loses "-2-3" and not just "-3".
        QRegularExpression re(QStringLiteral("(-[0-9]+)+$"));
        if (!re.isValid())
            std::abort(); // a fixed pattern: only a broken build gets here
        re.optimize();
        return re;
    }();
    return pattern;
}

QString extension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString removingExtension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

std::optional<QN7ItemKind> kind(const QString &name, const QStringList &movieExtensions)
{
    // Called for every file of every listing: the usual ASCII extensions are compared in place.
    // Lower-casing never makes or moves a "." or a "/", so the extensions of the lower-cased
    // name are the lower-cased extensions of the name.
    const qsizetype dot = extensionDot(name);
    if (dot < 0)
        return std::nullopt;
    const QStringView ext = QStringView(name).mid(dot + 1);
    if (!isAscii(ext))
        return kindByLowerCasing(name, movieExtensions);
    if (isMovieExtension(ext, movieExtensions))
        return QN7ItemKind::movie;
    const bool png = lowerEquals(ext, QStringLiteral("png"));
    if (!png && !lowerEquals(ext, QStringLiteral("jpg")) && !lowerEquals(ext, QStringLiteral("jpeg")))
        return std::nullopt;
    // A png is not taken for a thumbnail, whatever stands before it: "clip.mov.png" is a photo,
    // while "clip.mov.jpg" goes on to the inner extension below.
    if (png)
        return QN7ItemKind::photo;
    const QStringView stem = QStringView(name).left(dot);
    const qsizetype slash = stem.lastIndexOf(u'/');
    const QStringView stemLast = stem.mid(slash + 1);
    const qsizetype innerDot = stemLast.lastIndexOf(u'.');
    // The same rule as in extensionDot(), applied to the stem: ".mov.jpg" has the stem ".mov",
    // whose dot comes first, so it is a photo.
    if (innerDot <= 0 || innerDot == stemLast.size() - 1)
        return QN7ItemKind::photo;
    const QStringView inner = stemLast.mid(innerDot + 1);
    // The inner extension may still match a movie extension once lower-cased by the full Unicode
    // rule, so the slower way decides.
    if (!isAscii(inner))
        return kindByLowerCasing(name, movieExtensions);
    return isMovieExtension(inner, movieExtensions) ? QN7ItemKind::movieThumbnail : QN7ItemKind::photo;
}

QString code(const QString &nameOrPath)
{
    // Worked out on a view of the name: every listed file has its code taken, and only the
    // result is a new string.
    QStringView base = lastComponent(nameOrPath);
    // Strips every extension, not just the last: "AB12_3.mov.jpg" becomes "AB12_3.mov", then
    // "AB12_3", and the code is "AB12". A movie and its thumbnail therefore share a code.
    for (;;) {
        const qsizetype dot = base.lastIndexOf(u'.');
        if (dot <= 0 || dot == base.size() - 1)
            break;
        base = base.left(dot);
    }
    const qsizetype underscore = base.indexOf(u'_');
    // An underscore at the very start would leave an empty code, so "_x.jpg" keeps "_x".
    return (underscore <= 0 ? base : base.left(underscore)).toString();
}

Split split(const QString &name, QN7ItemKind kind)
{
    const QString last = extension(name);
    if (last.isEmpty())
        return {name, QString()};
    const QString stem = removingExtension(name);
    // A thumbnail keeps both extensions together: "clip.mov.jpg" gives "clip" and ".mov.jpg", so a
    // number goes before ".mov" and the name still pairs with a movie numbered the same way.
    if (kind == QN7ItemKind::movieThumbnail) {
        const QString inner = extension(stem);
        if (!inner.isEmpty())
            return {removingExtension(stem), u'.' + inner + u'.' + last};
    }
    return {stem, u'.' + last};
}

QString numbered(const QString &name, QN7ItemKind kind, qint64 n)
{
    const Split parts = split(name, kind);
    QString base = parts.stem;
    // An earlier number is replaced, not added to: "clip-2.mov" with n = 3 becomes "clip-3.mov".
    base.remove(numberSuffixPattern());
    // A stem that is nothing but a number suffix is kept whole: "-5.jpg" with n = 2 becomes
    // "-5-2.jpg". An n below 2 counts as 1.
    if (base.isEmpty())
        base = parts.stem;
    return base + u'-' + QString::number(n >= 2 ? n : 1) + parts.extensionPart;
}

QString mimeType(const QString &name)
{
    // Only the last extension counts, so the thumbnail "clip.mov.jpg" is image/jpeg.
    const QString ext = extension(name).toLower();
    if (ext == u"png")
        return QStringLiteral("image/png");
    if (ext == u"jpg" || ext == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (ext == u"mp4")
        return QStringLiteral("video/mp4");
    if (ext == u"mov")
        return QStringLiteral("video/quicktime");
    if (ext == u"m4v")
        return QStringLiteral("video/x-m4v");
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> pairKey(const QString &name, QN7ItemKind kind)
{
    // Both halves of a pair come to the same key: the movie "Clip.MOV" gives "clip.mov", and so
    // does the thumbnail "clip.mov.JPG" without its last extension. Photos have no key and never
    // pair.
    switch (kind) {
    case QN7ItemKind::movie:
        return name.toLower();
    case QN7ItemKind::movieThumbnail:
        return removingExtension(name).toLower();
    case QN7ItemKind::photo:
        break;
    }
    return std::nullopt;
}

QStringList thumbnailKeys(const QString &movieName)
{
    const QString lower = movieName.toLower();
    // Lower-cased full names, to be compared with lower-cased names. There is no png here because
    // kind() calls such a file a photo.
    return {lower + QStringLiteral(".jpg"), lower + QStringLiteral(".jpeg")};
}

QString madeThumbnailName(const QString &movieName)
{
    return movieName + QStringLiteral(".jpg");
}

bool pairOrderLess(const QString &a, const QString &b)
{
    // Composed and decomposed spellings of the same accented name compare as the same text.
    return QN7Entry::relLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

QHash<QString, QString> partners(const QList<NamedKind> &files)
{
    // Points into the caller's list, which stays unchanged while these are in use; the result
    // below holds copies.
    struct Last {
        const QString *movie = nullptr;
        const QString *thumbnail = nullptr;
    };
    QHash<QString, Last> byKey;
    for (const NamedKind &file : files) {
        const std::optional<QString> key = pairKey(file.first, file.second);
        if (!key)
            continue;
        Last &last = byKey[*key];
        const QString *&slot = file.second == QN7ItemKind::movie ? last.movie : last.thumbnail;
        // When several files claim one place, as "Clip.mov" and "clip.MOV" do, the last in pair
        // order wins, and among equals the later in the list.
        if (!slot || !pairOrderLess(file.first, *slot))
            slot = &file.first;
    }
    QHash<QString, QString> out;
    for (const Last &last : std::as_const(byKey)) {
        if (!last.movie || !last.thumbnail)
            continue;
        // Entered both ways, so either name finds the other. A file without a partner, or one that
        // lost its place above, is not in the result.
        out.insert(*last.movie, *last.thumbnail);
        out.insert(*last.thumbnail, *last.movie);
    }
    return out;
}

QHash<QString, QString> partners(const QStringList &names, const QStringList &movieExtensions)
{
    QList<NamedKind> files;
    files.reserve(names.size());
    // Names that kind() does not recognise are dropped here and cannot take part in a pair.
    for (const QString &name : names)
        if (const std::optional<QN7ItemKind> k = kind(name, movieExtensions))
            files.append({name, *k});
    return partners(files);
}

} // namespace QN7Naming
