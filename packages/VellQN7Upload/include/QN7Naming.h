#pragma once

#include "QN7ItemKind.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The naming rules of the upload service: which files are photos, movies or movie thumbnails,
// which customer a file belongs to, how numbered names are formed and which MIME type a file is
// sent with. Pure functions of the text they are given; they never touch the file system and
// may be called from any thread.
namespace QN7Naming {

// "jpg", "jpeg", "png".
const QSet<QString> &photoExtensions();
// "(-[0-9]+)+$": the trailing "-<digits>" runs that numbering strips before adding its own.
const QRegularExpression &numberSuffixPattern();

// The text after the last "." of the last path component, case kept; empty when there is none
// or when that "." is the component's first character (a hidden file such as ".jpg").
QString extension(const QString &name);

// The kind of a file, or none when it is no media file of the service. Comparisons ignore
// case on both sides; a movie extension wins over a photo extension; a "jpg"/"jpeg" whose
// name less that extension ends in a movie extension is that movie's thumbnail.
std::optional<QN7ItemKind> kind(const QString &name, const QStringList &movieExtensions);

// The customer code: the last path component less all its extensions, up to the first "_"
// (the whole base when there is no "_" or the base begins with one). Case is kept.
QString code(const QString &nameOrPath);

// The name less its last extension; unchanged when it has none.
QString removingExtension(const QString &name);

struct Split {
    QString stem;
    // With its leading "."; empty when the name has no extension.
    QString extensionPart;
    bool operator==(const Split &) const = default;
};
// A movie thumbnail keeps both its extensions together (Clip.MP4.jpg -> Clip, .MP4.jpg).
Split split(const QString &name, QN7ItemKind kind);

// The name with its number suffixes replaced by "-n" (n below 2 counts as 1).
QString numbered(const QString &name, QN7ItemKind kind, qint64 n);

// The MIME type of a file by its last extension; "application/octet-stream" when unknown.
QString mimeType(const QString &name);

// ---- movies and their thumbnails ----
// The one rule by which a movie and its thumbnail belong together, used by the queue, the
// import, the added files, the thumbnail maker and the done folder alike.

// The key a movie and its thumbnails share: a movie's name (or path), or a thumbnail's less its
// last extension, lower-cased. None for a photo. Case never separates partners (CLIP.MP4 pairs
// with clip.mp4.JPEG), while the names themselves stay exact.
std::optional<QString> pairKey(const QString &name, QN7ItemKind kind);
// The lower-cased names a thumbnail of this movie may have: "<movie>.jpg" and "<movie>.jpeg".
QStringList thumbnailKeys(const QString &movieName);
// The name a thumbnail made from a movie gets: "<movie>.jpg".
QString madeThumbnailName(const QString &movieName);
// Where several movies, or several thumbnails, share a pair key, the one that pairs is the one
// that comes last in this order: code point order of the composed names, the queue's path order.
bool pairOrderLess(const QString &a, const QString &b);

using NamedKind = std::pair<QString, QN7ItemKind>;
// The partners among the files of one folder, both ways (movie -> thumbnail and thumbnail ->
// movie), exact names as given; a file without a partner has no entry. Under each pair key the
// last movie pairs with the last thumbnail, as the queue pairs them.
QHash<QString, QString> partners(const QList<NamedKind> &files);
// The same for plain names, classified with the given movie extensions.
QHash<QString, QString> partners(const QStringList &names, const QStringList &movieExtensions);

} // namespace QN7Naming
