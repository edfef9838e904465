/*
 * Maps an XML text in one forward pass over its bytes, jumping from one "<" to the next and
 * choosing a branch by what follows it. A stack of open elements supplies each new element's
 * parent and is matched against end tags. The recorded offsets refer to the text passed to scan(),
 * so an edit that changes its length makes the later ones stale. The bytes between an attribute's
 * value offsets are in raw form, which decodedValue() turns into the value a reader would report.
 */
#include "VellXmlScanner.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype find(QByteArrayView text, QByteArrayView what, qsizetype from)
{
    return text.indexOf(what, from);
}

// Skips a document type declaration starting at "<!": quoted strings, comments, processing
// instructions and an internal subset in brackets may all hold a ">" (and the last two a lone
// quote, which must not open a string).
qsizetype skipDeclaration(QByteArrayView text, qsizetype pos)
{
    const qsizetype n = text.size();
    int bracketDepth = 0;
    qsizetype i = pos + 2;
    while (i < n) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                return -1;
            i = close + 1;
        } else if (text.sliced(i).startsWith("<!--")) {
            const qsizetype close = find(text, "-->", i + 4);
            if (close < 0)
                return -1;
            i = close + 3;
        } else if (text.sliced(i).startsWith("<?")) {
            const qsizetype close = find(text, "?>", i + 2);
            if (close < 0)
                return -1;
            i = close + 2;
        } else if (c == '[') {
            ++bracketDepth;
            ++i;
        } else if (c == ']') {
            --bracketDepth;
            ++i;
        } else if (c == '>' && bracketDepth <= 0) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return -1;
}

} // namespace

namespace VellXmlScanner {

// Names are compared byte by byte, prefix and case included, and the first match wins. The pointer
// leads into this element's own list, so it must not outlive the element or a change to the list.
const Attribute *Element::attribute(QByteArrayView attributeName) const
{
    for (const Attribute &a : attributes)
        if (a.name == attributeName)
            return &a;
    return nullptr;
}

std::optional<QList<Element>> scan(QByteArrayView text)
{
    QList<Element> elements;
    // Indices rather than pointers, because appending to elements may move its contents.
    QList<int> open;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = text.indexOf('<', i);
        if (lt < 0)
            break;
        const QByteArrayView rest = text.sliced(lt);
        // Comments and CDATA sections also begin with "<!", so both must be tested before the
        // declaration branch.
        if (rest.startsWith("<!--")) {
            // The search starts after the four opening characters, so the dashes of "<!-->" cannot
            // serve as its end too.
            const qsizetype close = find(text, "-->", lt + 4);
            if (close < 0)
                return std::nullopt;
            i = close + 3;
        } else if (rest.startsWith("<![CDATA[")) {
            const qsizetype close = find(text, "]]>", lt + 9);
            if (close < 0)
                return std::nullopt;
            i = close + 3;
        } else if (rest.startsWith("<?")) {
            const qsizetype close = find(text, "?>", lt + 2);
            if (close < 0)
                return std::nullopt;
            i = close + 2;
        } else if (rest.startsWith("<!")) {
            i = skipDeclaration(text, lt);
            if (i < 0)
                return std::nullopt;
        } else if (rest.startsWith("</")) {
            qsizetype j = lt + 2;
            while (j < n && !isSpace(text[j]) && text[j] != '>')
                ++j;
            const QByteArrayView name = text.sliced(lt + 2, j - lt - 2);
            while (j < n && isSpace(text[j]))
                ++j;
            // Blanks may stand before the ">", but nothing else; an end tag with no element open
            // is an error.
            if (j >= n || text[j] != '>' || open.isEmpty())
                return std::nullopt;
            // The innermost open element must be the one that closes: in "<a><b></a>" the name "b"
            // meets "a" and the scan fails.
            Element &element = elements[open.takeLast()];
            if (element.name != name)
                return std::nullopt;
            element.endBegin = lt;
            element.endEnd = j + 1;
            i = j + 1;
        } else {
            Element element;
            qsizetype j = lt + 1;
            while (j < n && !isSpace(text[j]) && text[j] != '>' && text[j] != '/')
                ++j;
            // A "<" followed at once by a blank, ">" or "/" has no name.
            if (j == lt + 1)
                return std::nullopt;
            element.name = text.sliced(lt + 1, j - lt - 1).toByteArray();
            element.startBegin = lt;
            // Starts at the end of the name and moves past each attribute. In <a b="1" /> it ends
            // at 8, just after the closing quote, while the value spans 6 to 7 and startEnd is 11.
            element.attributesEnd = j;
            for (;;) {
                while (j < n && isSpace(text[j]))
                    ++j;
                if (j >= n)
                    return std::nullopt;
                if (text[j] == '>') {
                    element.startEnd = j + 1;
                    break;
                }
                if (text[j] == '/') {
                    if (j + 1 >= n || text[j + 1] != '>')
                        return std::nullopt;
                    element.selfClosing = true;
                    element.startEnd = j + 2;
                    break;
                }
                const qsizetype nameBegin = j;
                while (j < n && !isSpace(text[j]) && text[j] != '=' && text[j] != '>' && text[j] != '/')
                    ++j;
                Attribute attribute;
                attribute.name = text.sliced(nameBegin, j - nameBegin).toByteArray();
                while (j < n && isSpace(text[j]))
                    ++j;
                if (attribute.name.isEmpty() || j >= n || text[j] != '=')
                    return std::nullopt;
                ++j;
                while (j < n && isSpace(text[j]))
                    ++j;
                if (j >= n || (text[j] != '"' && text[j] != '\''))
                    return std::nullopt;
                const char quote = text[j];
                // Only the same kind of quote ends the value, so the other kind and a ">" may
                // appear inside it.
                const qsizetype close = text.indexOf(quote, j + 1);
                if (close < 0)
                    return std::nullopt;
                attribute.valueBegin = j + 1;
                attribute.valueEnd = close;
                element.attributes.append(attribute);
                j = close + 1;
                element.attributesEnd = j;
            }
            // Read before the element itself is pushed, so the top of the stack is its parent; -1
            // marks a top-level element.
            element.parent = open.isEmpty() ? -1 : open.last();
            if (element.selfClosing) {
                // With no end tag, both end offsets collapse to startEnd, and the element is not
                // pushed since nothing will close it.
                element.endBegin = element.startEnd;
                element.endEnd = element.startEnd;
                elements.append(element);
            } else {
                elements.append(element);
                open.append(int(elements.size() - 1));
            }
            i = element.startEnd;
        }
    }
    // An element left open fails the whole scan. Text without any tags succeeds with an empty
    // list.
    if (!open.isEmpty())
        return std::nullopt;
    return elements;
}

std::optional<QString> decodedValue(QByteArrayView rawValue)
{
    const QString raw = QString::fromUtf8(rawValue);
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const QChar c = raw[i];
        // Each literal tab or line end becomes one blank, without trimming or merging. A reference
        // such as "&#10;" takes the path below and keeps its real line feed.
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            // A CR LF pair is one line end before normalisation.
            if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
            out += u' ';
            ++i;
            continue;
        }
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = raw.indexOf(u';', i);
        if (semi < 0)
            return std::nullopt;
        const QStringView ref = QStringView(raw).sliced(i + 1, semi - i - 1);
        if (ref == u"amp")
            out += u'&';
        else if (ref == u"lt")
            out += u'<';
        else if (ref == u"gt")
            out += u'>';
        else if (ref == u"quot")
            out += u'"';
        else if (ref == u"apos")
            out += u'\'';
        else if (ref.startsWith(u'#')) {
            bool ok = false;
            // Hexadecimal needs a lower-case "x": "&#x41;" and "&#65;" both give "A".
            const uint code = ref.startsWith(u"#x") ? ref.sliced(2).toUInt(&ok, 16) : ref.sliced(1).toUInt(&ok, 10);
            if (!ok || code == 0 || code > 0x10FFFF)
                return std::nullopt;
            const char32_t cp = code;
            // Code points above 0xFFFF become two UTF-16 units here.
            out += QString::fromUcs4(&cp, 1);
        } else {
            return std::nullopt;
        }
        // Continues after the semicolon, so replaced text is not read again: "&amp;lt;" gives
        // "&lt;".
        i = semi + 1;
    }
    return out;
}

} // namespace VellXmlScanner
