/*
 * Turns XML property lists into QVariant trees and gives none for input it does not accept in
 * full. The entry points check size and format, then one Reader handles one document: value()
 * picks a routine by tag, and containers call value() again for their items. They all share one
 * stream reader, whose position is the state they must agree on: a routine entered on a start tag
 * returns on the matching end tag. A failure at any depth is passed up as none, so no partial tree
 * gets out.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace PropertyList {

namespace {

class Reader {
public:
    // Copies the bytes, so the reader does not depend on the caller's buffer staying alive.
    explicit Reader(QByteArrayView xml) : m_xml(xml.toByteArray()) {}

    // Walks the top level, where one value is allowed, with or without a plist element around it.
    // An empty plist element leaves result unset and so gives none.
    std::optional<QVariant> document()
    {
        std::optional<QVariant> result;
        bool inPlist = false;
        bool plistClosed = false;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
                // The usual declaration names Apple's DTD by URL; it is never fetched. Entity
                // declarations are refused outright, so no expansion can ever grow the text.
                if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty() ||
                    m_xml.text().contains(u'['))
                    return std::nullopt;
                break;
            // Predefined entities such as &amp;amp; arrive as ordinary characters, so what comes
            // here is a reference the reader could not resolve.
            case QXmlStreamReader::EntityReference:
                return std::nullopt;
            case QXmlStreamReader::StartElement:
                // A second value beside the first, or an element after the closing plist tag,
                // refuses the document.
                if (result || plistClosed)
                    return std::nullopt;
                // Only the first plist tag is taken as the wrapper; a nested one goes to value(),
                // which knows no such tag and refuses it.
                if (!inPlist && m_xml.name() == u"plist") {
                    inPlist = true;
                    break;
                }
                result = value(1);
                if (!result)
                    return std::nullopt;
                break;
            case QXmlStreamReader::EndElement:
                // Only </plist> can arrive here: every value reads its own end tag.
                plistClosed = true;
                break;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return std::nullopt;
                break;
            default:
                break;
            }
        }
        // A syntax error or a cut-off document also ends the loop, so a result found before the
        // error must be dropped here.
        if (m_xml.hasError())
            return std::nullopt;
        return result;
    }

private:
    // Positioned on a value's start tag; leaves the reader on its end tag.
    std::optional<QVariant> value(int depth)
    {
        // The top value has depth 1 and each container adds one for its items. The limit bounds
        // the recursion, and with it the stack that nested input can use.
        if (depth > maximumDepth)
            return std::nullopt;
        const QStringView name = m_xml.name();
        if (name == u"dict")
            return dictionary(depth);
        if (name == u"array")
            return array(depth);
        if (name == u"true" || name == u"false") {
            // The answer is taken before text() moves the reader, because name is a view into the
            // reader's own data. text() is still needed to consume the end tag; its content is
            // ignored.
            const bool truth = name == u"true";
            if (!text())
                return std::nullopt;
            return QVariant(truth);
        }
        // An owned copy, since the view would not outlive the text() call below.
        const QString tag = name.toString();
        const std::optional<QString> content = text();
        if (!content)
            return std::nullopt;
        if (tag == u"string")
            return QVariant(*content);
        if (tag == u"integer")
            return integer(content->trimmed());
        if (tag == u"real")
            return real(content->trimmed());
        if (tag == u"date") {
            const QDateTime date = QDateTime::fromString(content->trimmed(), Qt::ISODate);
            if (!date.isValid())
                return std::nullopt;
            // Stored in UTC, so equal instants written with different offsets compare and print
            // alike.
            return QVariant(date.toUTC());
        }
        if (tag == u"data") {
            QByteArray base64 = content->toLatin1();
            // Property lists usually wrap base64 over indented lines, and the strict decoding
            // below would reject that white space.
            base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        return std::nullopt;
    }

    // Alternates between a key and its value; key is engaged while a value is due. Being an
    // optional, it tells an empty key from no key. A repeated key keeps its last value.
    std::optional<QVariant> dictionary(int depth)
    {
        QVariantMap map;
        std::optional<QString> key;
        while (nextElement()) {
            if (!key) {
                if (m_xml.name() != u"key")
                    return std::nullopt;
                key = text();
                if (!key)
                    return std::nullopt;
                continue;
            }
            const std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            map.insert(*key, *item);
            key.reset();
        }
        // nextElement() returns false for errors as well as for the end tag, so the error state
        // must be asked. A key still held here had no value, which refuses the dictionary.
        if (m_xml.hasError() || key)
            return std::nullopt;
        return QVariant(map);
    }

    std::optional<QVariant> array(int depth)
    {
        QVariantList list;
        while (nextElement()) {
            const std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        if (m_xml.hasError())
            return std::nullopt;
        return QVariant(list);
    }

    // Moves to the next child start tag; false at the container's end tag or on an error
    // (text between elements other than white space, or an entity, is an error).
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    // Raising an error on the reader makes atEnd() true and hasError() true, which
                    // is how callers tell this false from a normal end.
                    m_xml.raiseError(QStringLiteral("text between elements"));
                    return false;
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            default:
                m_xml.raiseError(QStringLiteral("unexpected content"));
                return false;
            }
        }
        return false;
    }

    // The text of a leaf element; none when it holds elements or an entity.
    std::optional<QString> text()
    {
        QString out;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                // Appended, not assigned, because a comment or a CDATA section can split the text
                // into several pieces.
                out += m_xml.text();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return out;
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Gives qint64 when the number fits and quint64 for larger positive ones, so users must expect
    // both types. "-0x10" loses its sign and prefix, then "-10" is read in base 16 and gives -16.
    static std::optional<QVariant> integer(const QString &text)
    {
        // Decimal, or hexadecimal after "0x"; a leading zero is no octal prefix here.
        QString digits = text;
        const bool negative = digits.startsWith(u'-');
        if (negative || digits.startsWith(u'+'))
            digits.remove(0, 1);
        int base = 10;
        if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
            digits.remove(0, 2);
            base = 16;
        }
        // One sign was removed already, so another one here, as in "--5" or "0x-5", is refused
        // before the conversion could accept it.
        if (digits.isEmpty() || digits.startsWith(u'-') || digits.startsWith(u'+'))
            return std::nullopt;
        bool ok = false;
        const qlonglong signedValue = (negative ? QStringLiteral("-") + digits : digits).toLongLong(&ok, base);
        if (ok)
            return QVariant(qint64(signedValue));
        // The second attempt is for positive values above the signed range, such as
        // 18446744073709551615; a negative number that did not fit has no wider type to go to.
        if (negative)
            return std::nullopt;
        const qulonglong unsignedValue = digits.toULongLong(&ok, base);
        if (ok)
            return QVariant(quint64(unsignedValue));
        return std::nullopt;
    }

    static std::optional<QVariant> real(const QString &text)
    {
        const QString lower = text.toLower();
        if (lower == u"nan")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == u"-inf" || lower == u"-infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(number);
    }

    QXmlStreamReader m_xml;
};

} // namespace

// The "bplist" prefix marks the binary property list format, which this XML reader does not
// handle.
std::optional<QVariant> parse(QByteArrayView xml)
{
    if (xml.size() > maximumBytes || xml.startsWith("bplist"))
        return std::nullopt;
    return Reader(xml).document();
}

// The type is checked first because toMap() would turn another kind of value into an empty map,
// hiding the difference from an empty dictionary.
std::optional<QVariantMap> parseDictionary(QByteArrayView xml)
{
    const std::optional<QVariant> top = parse(xml);
    if (!top || top->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return top->toMap();
}

std::optional<QVariantMap> readDictionaryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumBytes)
        return std::nullopt;
    // Read one byte past the limit: a file that grows after the size check is still refused.
    const QByteArray bytes = file.read(maximumBytes + 1);
    return parseDictionary(bytes);
}

} // namespace PropertyList
