#pragma once

#include "VellParseError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// Drives an event handler over a whole XML document with QXmlStreamReader: element starts with
// their attributes, runs of character data, element ends, all by name as written (no namespace
// processing). CDATA sections are not character data here. Returns the reader's description of
// the fault for a document that is not well-formed (an empty one included), else none.
namespace VellXmlEvents {

using Attributes = QHash<QString, QString>;

struct Handler {
    std::function<void(const QString &name, const Attributes &attributes)> start;
    std::function<void(QStringView text)> characters;
    std::function<void(const QString &name)> end;
    // Before each start: the reader's offset just past the start tag, in UTF-16 units of the
    // decoded text (a byte order mark not counted). Lets an editor check that it and the reader
    // mean the same element.
    std::function<void(qint64 characterOffset)> startAt;
};

std::optional<QString> run(const QByteArray &document, const Handler &handler);

// Runs one of the readers (an object with startElement, characters and endElement) over a
// document; throws VellParseError when the document is not well-formed.
template <typename Reader>
void runReader(Reader &reader, const QByteArray &document, VellParseError::Document kind,
               std::function<void(qint64)> startAt = {})
{
    Handler handler;
    handler.start = [&reader](const QString &n, const Attributes &a) { reader.startElement(n, a); };
    handler.characters = [&reader](QStringView t) { reader.characters(t); };
    handler.end = [&reader](const QString &n) { reader.endElement(n); };
    handler.startAt = std::move(startAt);
    if (auto failure = run(document, handler))
        throw VellParseError::parserFailed(*failure, kind);
}

// The whole file; throws VellParseError::cannotOpen when it cannot be read.
QByteArray readDocument(const QString &path, VellParseError::Document kind);

// White space and line breaks removed from both ends.
QString trimmed(const QString &text);

// The file name of a path with its last extension removed ("Summer.canvas.xml" -> "Summer.canvas").
QString nameWithoutLastExtension(const QString &path);

} // namespace VellXmlEvents
