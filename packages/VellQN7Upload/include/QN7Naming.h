#pragma once

#include "QN7ItemKind.h"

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

}
