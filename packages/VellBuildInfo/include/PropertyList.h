#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A reader of XML property lists (provisioning profiles, photo sidecars). Values become QVariant:
// dict → QVariantMap, array → QVariantList, string → QString, integer → qint64 (quint64 above its
// range), real → double, true/false → bool, date → QDateTime (UTC), data → QByteArray.
//
// These files come from outside, so the reader refuses input over maximumBytes or nested deeper
// than maximumDepth, expands no entity (a document type declaration that declares any is
// refused) and fetches nothing. Binary property lists ("bplist00") are not read: they give none.
namespace PropertyList {

inline constexpr qsizetype maximumBytes = 4 * 1024 * 1024;
inline constexpr int maximumDepth = 64;

// The top-level value of the document, or none when the bytes are not a well-formed XML property
// list within the limits.
std::optional<QVariant> parse(QByteArrayView xml);
// The same, when the top-level value is a dictionary.
std::optional<QVariantMap> parseDictionary(QByteArrayView xml);
// A file's dictionary; none when the file is missing, unreadable or over the size limit.
std::optional<QVariantMap> readDictionaryFile(const QString &path);

} // namespace PropertyList
