/*
 * Feeds the elements and text of an XML document to a handler's callbacks in document order, and
 * loads the document's bytes from disk. Every callback may be left empty. Faults in the XML come
 * back as text from run(), while read failures are thrown by readDocument().
 */
#include "VellXmlEvents.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace VellXmlEvents {

std::optional<QString> run(const QByteArray &document, const Handler &handler)
{
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            sawRoot = true;
            // This precedes start(), so the receiver knows the position before the element itself
            // arrives.
            if (handler.startAt)
                handler.startAt(reader.characterOffset());
            // The reader's views last only until the next read, so names and values are copied.
            // The hash does not keep the attributes' order.
            Attributes attributes;
            const QXmlStreamAttributes attrs = reader.attributes();
            for (const QXmlStreamAttribute &a : attrs)
                attributes.insert(a.qualifiedName().toString(), a.value().toString());
            if (handler.start)
                handler.start(reader.qualifiedName().toString(), attributes);
            break;
        }
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA() && handler.characters)
                handler.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            if (handler.end)
                handler.end(reader.qualifiedName().toString());
            break;
        default:
            break;
        }
    }
    // Callbacks have already run for everything before the fault, so on failure the caller must
    // discard what they built.
    if (reader.hasError())
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    if (!sawRoot)
        return QStringLiteral("no root element");
    return std::nullopt;
}

QByteArray readDocument(const QString &path, VellParseError::Document kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VellParseError::cannotOpen(kind);
    QByteArray data = file.readAll();
    // readAll() returns what it got even when reading fails midway; only the error state tells.
    if (file.error() != QFileDevice::NoError)
        throw VellParseError::cannotOpen(kind);
    return data;
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

QString nameWithoutLastExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot and a leading one: ".hidden" stays whole rather than becoming empty.
    if (dot <= 0)
        return name;
    return name.left(dot);
}

} // namespace VellXmlEvents
