#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// A byte-exact map of the elements of an XML text, for editing the text in place: every start
// tag, attribute value and end tag with its byte range. Comments, CDATA sections, processing
// instructions and the document type declaration are skipped whole, so markup inside them is
// never taken for an element.
namespace VellXmlScanner {

struct Attribute {
    QByteArray name;
    qsizetype valueBegin = 0; // first byte inside the quotes
    qsizetype valueEnd = 0;   // the closing quote
};

struct Element {
    QByteArray name;
    qsizetype startBegin = 0;    // the "<" of the start tag
    qsizetype startEnd = 0;      // just after the start tag's ">"
    qsizetype attributesEnd = 0; // just after the last attribute (or the name): where one is added
    bool selfClosing = false;
    qsizetype endBegin = 0; // the "<" of the end tag (startEnd for a self-closing element)
    qsizetype endEnd = 0;   // just after the element
    int parent = -1;
    QList<Attribute> attributes;

    const Attribute *attribute(QByteArrayView attributeName) const;
};

// Elements in the order their start tags appear; none when the text's markup is broken
// (unclosed constructs, end tags that do not match).
std::optional<QList<Element>> scan(QByteArrayView text);

// An attribute value as an XML reader reports it: references replaced and white space
// normalised. None for a reference to an entity other than the five predefined ones.
std::optional<QString> decodedValue(QByteArrayView rawValue);

} // namespace VellXmlScanner
