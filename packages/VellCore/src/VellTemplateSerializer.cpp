/*
 * Changes, adds or deletes layers in an XML template by splicing bytes into its text, so that
 * everything not edited keeps its exact spelling and layout. Each save, append or delete takes the
 * same path: readSource loads and parses the file, VellXmlScanner gives the byte positions, the
 * text is spliced in memory, and commit parses the result and compares it with the source's layers
 * before it writes. Layer indices follow the parser's order, and readerLayers makes sure that
 * parser and scanner agree on it before an index is turned into a byte range. Failures are thrown
 * as SerializerError, and the destination is replaced only at the very end.
 */
#include "VellTemplateSerializer.h"

#include "VellTemplateParser.h"
#include "VellValueSyntax.h"
#include "VellXmlScanner.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <limits>

namespace VellTemplateSerializer {

namespace {

using VellXmlScanner::Element;

// The file as it was before any edit. The bytes are the starting text for the splices; the parsed
// layers are what commit compares the result against.
struct Source {
    QByteArray bytes;
    // Stays at the original count while the text is being edited: applyKind checks edit indices
    // against it, and the expected count of the result is derived from it.
    qsizetype layerCount = 0;
    QList<VellLayer> layers;
};

// The encoding named by the XML declaration, if it names one.
std::optional<QByteArray> declaredEncoding(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // The blank after "<?xml" is required so that another instruction whose name merely begins
    // that way, such as "<?xml-stylesheet", is not taken for the declaration.
    if (!text.startsWith("<?xml") || text.size() < 6 ||
        !(text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n'))
        return std::nullopt;
    const qsizetype close = text.indexOf("?>");
    if (close < 0)
        return std::nullopt;
    const QByteArrayView declaration = text.first(close);
    // The search is limited to the text before "?>", so the word "encoding" further down in the
    // document has no effect.
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return std::nullopt;
    // 8 is the length of "encoding". From here on a malformed declaration gives "(unreadable)"
    // rather than nothing, because readSource accepts a file that names no encoding but rejects
    // any name other than UTF-8.
    qsizetype i = at + 8;
    const auto skipSpace = [&] {
        while (i < declaration.size() && QByteArrayView(" \t\r\n").contains(declaration[i]))
            ++i;
    };
    skipSpace();
    if (i >= declaration.size() || declaration[i] != '=')
        return QByteArray("(unreadable)");
    ++i;
    skipSpace();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return QByteArray("(unreadable)");
    // The closing quote must be the same character as the opening one: encoding='utf-8' gives
    // utf-8, and a double quote inside single quotes would not end the value.
    const qsizetype end = declaration.indexOf(declaration[i], i + 1);
    if (end < 0)
        return QByteArray("(unreadable)");
    return declaration.sliced(i + 1, end - i - 1).toByteArray();
}

// Reads the whole file into memory and closes it on return, so source and destination may be the
// same path. Every reason for not being able to edit the file, a parse error included, is reported
// as cannotReadSource.
Source readSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SerializerError::cannotReadSource(path, file.errorString());
    Source source;
    source.bytes = file.readAll();
    // readAll() returns what it got even after a failure, so the error state has to be asked for
    // separately; otherwise a partly read file could be taken for the whole one.
    if (file.error() != QFileDevice::NoError)
        throw SerializerError::cannotReadSource(path, file.errorString());
    if (!QByteArrayView(source.bytes).isValidUtf8())
        throw SerializerError::cannotReadSource(path, QStringLiteral("the file is not valid UTF-8 text"));
    // Edits are written as UTF-8; in a file that declares another encoding they would read back
    // as other characters ("é" as "Ã©"), so such a file is not edited at all.
    if (const auto encoding = declaredEncoding(source.bytes);
        encoding && encoding->compare("UTF-8", Qt::CaseInsensitive) != 0)
        throw SerializerError::cannotReadSource(
            path, QStringLiteral("the file declares the encoding \"%1\"; only UTF-8 files can be edited")
                      .arg(QString::fromUtf8(*encoding)));
    try {
        VellTemplateParser parser;
        const VellTemplate parsed = parser.parseData(source.bytes);
        source.layerCount = parsed.layers.size();
        source.layers = parsed.layers;
    } catch (const VellParseError &error) {
        throw SerializerError::cannotReadSource(path, error.description());
    }
    return source;
}

// The comparison is exact and case-sensitive. A type not listed here gives nothing, and
// readerLayers then leaves that element out of its count.
std::optional<VellLayer::Kind> kindOfType(const QString &type)
{
    if (type == u"graphic")
        return VellLayer::Kind::graphic;
    if (type == u"image")
        return VellLayer::Kind::image;
    if (type == u"textbox")
        return VellLayer::Kind::textbox;
    if (type == u"node")
        return VellLayer::Kind::node;
    if (type == u"stamp")
        return VellLayer::Kind::stamp;
    return std::nullopt;
}

// UTF-16 offsets of the decoded text at the given byte offsets (ascending), counted the way the
// reader counts them: a byte order mark does not count.
QList<qint64> utf16Offsets(QByteArrayView text, const QList<qsizetype> &byteOffsets)
{
    const qsizetype bom = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QList<qint64> out;
    out.reserve(byteOffsets.size());
    qint64 units = 0;
    qsizetype at = bom;
    for (const qsizetype target : byteOffsets) {
        for (; at < target; ++at) {
            const uchar c = uchar(text[at]);
            // Only the first byte of each character counts; continuation bytes (10xxxxxx) add
            // nothing. A lead byte from 0xF0 up starts a four-byte character, which takes a
            // surrogate pair in UTF-16. For "é😀" the six bytes give 1 + 2 = 3 units.
            if ((c & 0xC0) != 0x80)
                units += c >= 0xF0 ? 2 : 1;
        }
        out.append(units);
    }
    return out;
}

// An entity reference other than the predefined ones and character references: the reader may
// expand it into markup that the editor cannot see. Comments, processing instructions and CDATA
// sections hold no references.
bool hasDeclaredEntityReference(QByteArrayView text)
{
    static constexpr std::pair<const char *, const char *> skipped[] = {
        {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '<') {
            const auto skip = std::find_if(std::begin(skipped), std::end(skipped),
                                           [&](const auto &s) { return text.sliced(at).startsWith(s.first); });
            if (skip != std::end(skipped)) {
                // The search starts behind the opening mark so that the two cannot overlap: in
                // "<!-->" the dashes of the opener are not reused as part of "-->".
                const qsizetype close = text.indexOf(skip->second, at + qstrlen(skip->first));
                // A section or a reference that never ends counts as a declared entity, so the
                // caller refuses the edit instead of guessing where it stops.
                if (close < 0)
                    return true;
                at = close + qstrlen(skip->second);
                continue;
            }
        } else if (c == '&') {
            const qsizetype semi = text.indexOf(';', at);
            if (semi < 0)
                return true;
            const QByteArrayView name = text.sliced(at + 1, semi - at - 1);
            // "&amp;" and "&#233;" pass, while "&logo;" makes the function return true. Ordinary
            // tags are walked through character by character, so references inside attribute
            // values are found as well.
            if (!(name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
                  name.startsWith("#")))
                return true;
            at = semi;
        }
        ++at;
    }
    return false;
}

// The layer elements of the text that the reader turns into layers, in the reader's order; none
// when the editor cannot be sure they are the elements the reader read: layers inside layers, a
// type the editor cannot decode, markup the reader expanded from entities, or any layer whose
// start tag does not end exactly where the reader's did.
std::optional<QList<Element>> readerLayers(const QByteArray &text)
{
    // The same parser object has to live until the end of the function, because layerTagEnds() is
    // asked below for the positions of this very parse.
    VellTemplateParser parser;
    QList<VellLayer> read;
    try {
        read = parser.parseData(text).layers;
    } catch (const VellParseError &) {
        return std::nullopt;
    }
    const auto elements = VellXmlScanner::scan(text);
    if (!elements)
        return std::nullopt;
    QList<Element> layers;
    QList<VellLayer::Kind> found;
    for (const Element &element : *elements) {
        if (element.name != "layer")
            continue;
        // Follows the parent indices up to the root, whose parent is negative, so a layer is
        // noticed at any depth and not just as a direct child.
        for (int p = element.parent; p >= 0; p = (*elements)[p].parent)
            if ((*elements)[p].name == "layer")
                return std::nullopt;
        const VellXmlScanner::Attribute *type = element.attribute("type");
        // An element without a type, or with one kindOfType does not know, is assumed to be
        // ignored by the parser too. The count comparison below shows whether that holds.
        if (!type)
            continue;
        const auto decoded = VellXmlScanner::decodedValue(
            QByteArrayView(text).sliced(type->valueBegin, type->valueEnd - type->valueBegin));
        if (!decoded)
            return std::nullopt;
        if (const auto kind = kindOfType(*decoded)) {
            layers.append(element);
            found.append(*kind);
        }
    }
    // Besides catching a disagreement, the equal size keeps read[i] in range in the loop that
    // follows.
    if (found.size() != read.size())
        return std::nullopt;
    QList<qsizetype> tagEnds;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (found[i] != read[i].kind())
            return std::nullopt;
        tagEnds.append(layers[i].startEnd);
    }
    // Count and kinds could match by chance, for instance with two graphic layers in different
    // places; equal tag positions tie each element to the layer the parser read.
    if (utf16Offsets(text, tagEnds) != parser.layerTagEnds())
        return std::nullopt;
    return layers;
}

// Turns a missing result from VellValueSyntax into an exception. `what` names the value for the
// error message and is not written to the file.
QByteArray valueText(const std::optional<QString> &text, const char *what)
{
    if (!text)
        throw SerializerError::invalidValue(QLatin1StringView(what), QStringLiteral("not a finite number"));
    return text->toUtf8();
}

QByteArray numberText(double value, const char *what)
{
    return valueText(VellValueSyntax::numberText(value), what);
}

QByteArray colorText(const VellColor &color, const char *what)
{
    const auto text = VellValueSyntax::colorText(color);
    if (!text)
        throw SerializerError::invalidValue(QLatin1StringView(what),
                                            QStringLiteral("a colour component is not a finite number"));
    return text->toUtf8();
}

QByteArray frameText(const QRectF &frame)
{
    const auto text = VellValueSyntax::frameText(frame);
    if (!text)
        throw SerializerError::invalidValue(QStringLiteral("frame"),
                                            QStringLiteral("a value is not finite or too large"));
    return text->toUtf8();
}

// For element content only: escapedText leaves quotes alone, so its result must not be placed
// inside an attribute value.
QByteArray escaped(const QString &text, const char *what)
{
    const auto out = escapedText(text);
    if (!out)
        throw SerializerError::invalidValue(QLatin1StringView(what),
                                            QStringLiteral("the text holds a character XML does not allow"));
    return *out;
}

QByteArray flagText(bool value)
{
    return VellValueSyntax::flagText(value).toUtf8();
}

// The enabled flag is the element's content and the rest are attributes. An offset of width 2 and
// height -3 is written in the form "{2, -3}", subject to how numberText spells the numbers.
QByteArray shadowElement(const VellShadowAttrs &s)
{
    return "<shadow blur=\"" + numberText(s.blur, "shadow blur") + "\" color=\"" + colorText(s.color, "shadow colour") +
           "\" offset=\"{" + numberText(s.offset.width(), "shadow offset") + ", " +
           numberText(s.offset.height(), "shadow offset") + "}\">" + flagText(s.enabled) + "</shadow>";
}

QByteArray borderElement(const VellBorderAttrs &b)
{
    return "<border clipsContent=\"" + flagText(b.clipsContent) + "\" color=\"" + colorText(b.color, "border colour") +
           "\" width=\"" + numberText(b.width, "border width") + "\">" + flagText(b.enabled) + "</border>";
}

QByteArray backgroundElement(const VellBackgroundAttrs &b)
{
    return "<background color=\"" + colorText(b.color, "background colour") + "\">" + flagText(b.enabled) +
           "</background>";
}

// The text of one layer element, edited element by element. Each edit rescans the layer, so
// every edit sees the result of the one before it; nothing outside the layer can be touched.
class LayerText {
public:
    explicit LayerText(QByteArray text) : m_text(std::move(text)) {}

    const QByteArray &text() const { return m_text; }

    // The first element of the scan is the layer itself, since the text begins at its start tag.
    // The value is inserted as it is, so the caller must pass text that needs no escaping.
    void setStartTagAttribute(QByteArrayView name, const QByteArray &value)
    {
        const auto elements = VellXmlScanner::scan(m_text);
        if (!elements || elements->isEmpty())
            return;
        setAttribute(elements->first(), name, value);
    }

    // Replaces the content of the element the reader takes (the last one to end); nothing when
    // the layer has none.
    void replaceContentOnly(QByteArrayView name, const QByteArray &content)
    {
        const auto elements = VellXmlScanner::scan(m_text);
        if (!elements)
            return;
        if (const Element *e = lastNamed(*elements, name))
            replaceContent(*e, name, content);
    }

    // Unlike replaceContentOnly, adds the element when the layer has none. The addition goes
    // through insertBeforeClose and so depends on the closing tag standing on its own line.
    void setSimpleElement(QByteArrayView name, const QByteArray &content)
    {
        const auto elements = VellXmlScanner::scan(m_text);
        if (!elements)
            return;
        if (const Element *e = lastNamed(*elements, name))
            replaceContent(*e, name, content);
        else
            insertBeforeClose(*elements, "<" + name.toByteArray() + ">" + content + "</" + name.toByteArray() + ">");
    }

    // Swaps the whole element, tags included, rather than just its content. Attributes or children
    // of the old element that `element` does not repeat are lost.
    void setAttributeElement(QByteArrayView name, const QByteArray &element)
    {
        const auto elements = VellXmlScanner::scan(m_text);
        if (!elements)
            return;
        if (const Element *e = lastNamed(*elements, name))
            m_text.replace(e->startBegin, e->endEnd - e->startBegin, element);
        else
            insertBeforeClose(*elements, element);
    }

    // Sets the size attribute of the font element the reader takes; no font element is made.
    void setFontSize(const QByteArray &value)
    {
        const auto elements = VellXmlScanner::scan(m_text);
        if (!elements)
            return;
        if (const Element *e = lastNamed(*elements, "font"))
            setAttribute(*e, "size", value);
    }

private:
    static const Element *lastNamed(const QList<Element> &elements, QByteArrayView name)
    {
        const Element *last = nullptr;
        // Starts at 1 to leave out the layer itself. The element with the greatest end wins, so of
        // two nested elements of the same name the outer one is taken, although the inner one
        // starts later.
        for (qsizetype i = 1; i < elements.size(); ++i) {
            const Element &e = elements[i];
            if (e.name == name && (!last || e.endEnd > last->endEnd))
                last = &e;
        }
        return last;
    }

    void replaceContent(const Element &e, QByteArrayView name, const QByteArray &content)
    {
        if (e.selfClosing) {
            // "<name …/>" becomes "<name …>content</name>".
            const QByteArray open = m_text.mid(e.startBegin, e.startEnd - 2 - e.startBegin) + ">";
            m_text.replace(e.startBegin, e.startEnd - e.startBegin, open + content + "</" + name.toByteArray() + ">");
        } else {
            // Everything between the two tags goes, child elements and comments included, while
            // the start tag and its attributes are kept.
            m_text.replace(e.startEnd, e.endBegin - e.startEnd, content);
        }
    }

    void setAttribute(const Element &e, QByteArrayView name, const QByteArray &value)
    {
        // An existing value is replaced between its quotes, so the quote character of the file is
        // kept. A new attribute brings its own leading space and goes after the last one.
        if (const VellXmlScanner::Attribute *a = e.attribute(name))
            m_text.replace(a->valueBegin, a->valueEnd - a->valueBegin, value);
        else
            m_text.insert(e.attributesEnd, " " + name.toByteArray() + "=\"" + value + "\"");
    }

    // One level deeper than the layer's closing tag, directly above it. Only when that tag
    // begins a line of its own; a layer on one line (or a self-closing one) stays unchanged.
    void insertBeforeClose(const QList<Element> &elements, const QByteArray &element)
    {
        if (elements.isEmpty() || elements.first().selfClosing)
            return;
        const qsizetype close = elements.first().endBegin;
        // Steps back over the blanks in front of the closing tag. They serve as the indent, and
        // inserting at their start leaves the closing line itself unchanged: with a closing tag at
        // column 8 the new element is written at column 12.
        qsizetype lineStart = close;
        while (lineStart > 0 && (m_text[lineStart - 1] == ' ' || m_text[lineStart - 1] == '\t'))
            --lineStart;
        if (lineStart == 0 || m_text[lineStart - 1] != '\n')
            return;
        const QByteArray indent = m_text.mid(lineStart, close - lineStart);
        // The line break before the closing tag decides which ending the new line gets, so a CRLF
        // file does not end up with mixed line ends.
        const QByteArray lineEnd = lineStart >= 2 && m_text[lineStart - 2] == '\r' ? "\r\n" : "\n";
        m_text.insert(lineStart, indent + "    " + element + lineEnd);
    }

    // Each setter makes one change from one fresh scan, because any insertion or replacement moves
    // the bytes behind it and makes earlier element offsets useless.
    QByteArray m_text;
};

// Runs one kind of edit over every keyed layer. The new text is built front to back from the
// untouched stretches and the edited layers, so a large file is copied once per kind.
template <typename Value>
void applyKind(QByteArray &doc, const Source &source, const QMap<qint64, Value> &edits,
               const std::function<void(LayerText &, const Value &)> &edit)
{
    if (edits.isEmpty())
        return;
    // QMap is sorted, so checking the largest key covers all of them against the upper bound.
    if (edits.lastKey() >= source.layerCount)
        throw SerializerError::layerCountMismatch(source.layerCount, edits.lastKey());
    // Mapped anew for each kind of edit, since the kind applied before may have changed the length
    // of layers and moved everything after them.
    const auto layers = readerLayers(doc);
    if (!layers)
        throw SerializerError::layerCountMismatch(source.layerCount, edits.lastKey());
    // All named layers are checked before the new text is started. lowerBound(0) passes over
    // negative keys, here and in the loop below, so they never index the list.
    for (auto it = edits.lowerBound(0); it != edits.cend(); ++it) {
        const Element &layer = (*layers)[it.key()];
        if (hasDeclaredEntityReference(QByteArrayView(doc).sliced(layer.startBegin, layer.endEnd - layer.startBegin)))
            throw SerializerError::layerCountMismatch(source.layerCount, edits.lastKey());
    }
    QByteArray out;
    // The extra quarter leaves room for text that grows, to avoid repeated reallocation; it is not
    // a limit.
    out.reserve(doc.size() + doc.size() / 4);
    qsizetype copied = 0;
    for (auto it = edits.lowerBound(0); it != edits.cend(); ++it) {
        const Element &layer = (*layers)[it.key()];
        const qsizetype length = layer.endEnd - layer.startBegin;
        LayerText text(doc.mid(layer.startBegin, length));
        edit(text, it.value());
        // Copies the untouched bytes between the previous edited layer and this one. That works
        // because the keys ascend and the layers do not nest, so layer.startBegin is never less
        // than `copied`.
        out.append(QByteArrayView(doc).sliced(copied, layer.startBegin - copied));
        out.append(text.text());
        copied = layer.endEnd;
    }
    out.append(QByteArrayView(doc).sliced(copied));
    // doc is assigned only once everything has succeeded; an exception from an edit leaves it as
    // it was.
    doc = out;
}

// The text style shared by text boxes and stamps.
void applyStyleEdits(LayerText &t, const StyleEdits &e)
{
    if (e.fontName)
        t.replaceContentOnly("font", escaped(*e.fontName, "font name"));
    if (e.fontSize)
        t.setFontSize(numberText(*e.fontSize, "font size"));
    if (e.color)
        t.setSimpleElement("color", colorText(*e.color, "colour"));
    if (e.textAlignment)
        t.setSimpleElement("textAlignment", escaped(*e.textAlignment, "text alignment"));
    if (e.rotation)
        t.setSimpleElement("rotation", numberText(*e.rotation, "rotation"));
    if (e.shadow)
        t.setAttributeElement("shadow", shadowElement(*e.shadow));
    if (e.border)
        t.setAttributeElement("border", borderElement(*e.border));
    if (e.background)
        t.setAttributeElement("background", backgroundElement(*e.background));
}

void applyTextboxEdits(LayerText &t, const TextboxEdits &e)
{
    // A text box's string is replaced only where the element exists; applyStampEdits, in contrast,
    // adds a missing string element for the format.
    if (e.string)
        t.replaceContentOnly("string", escaped(*e.string, "string"));
    applyStyleEdits(t, e);
}

void applyStampEdits(LayerText &t, const StampEdits &e)
{
    if (e.key)
        t.setSimpleElement("key", escaped(*e.key, "key"));
    if (e.stringFormat)
        t.setSimpleElement("string", escaped(*e.stringFormat, "string format"));
    if (e.prefixString)
        t.setSimpleElement("prefixString", escaped(*e.prefixString, "prefix"));
    if (e.hideExtension)
        t.setSimpleElement("hideExtension", flagText(*e.hideExtension));
    if (e.hideImageNumber)
        t.setSimpleElement("hideImageNumber", flagText(*e.hideImageNumber));
    applyStyleEdits(t, e);
}

// Checks that the text reads back as a template with the expected number of layers, and that
// the layers no edit named read back exactly as before (`untouched` gives, for the result's
// layers in order, the layer it must equal, or none for a layer an edit changed), then replaces
// the destination in one step.
void commit(const QString &destination, const QByteArray &text, qsizetype expectedLayers,
            const std::function<std::optional<VellLayer>(qsizetype index)> &untouched)
{
    try {
        VellTemplateParser parser;
        const VellTemplate result = parser.parseData(text);
        // The count is checked before the comparison, because `untouched` uses the index to look
        // up the source's layers and relies on it being in range.
        if (result.layers.size() != expectedLayers)
            throw SerializerError::resultUnreadable(
                QStringLiteral("expected %1 layers but read %2").arg(expectedLayers).arg(result.layers.size()));
        for (qsizetype i = 0; i < result.layers.size(); ++i)
            if (const auto before = untouched(i); before && *before != result.layers[i])
                throw SerializerError::resultUnreadable(
                    QStringLiteral("layer %1 changed though no edit named it").arg(i));
    } catch (const VellParseError &error) {
        throw SerializerError::resultUnreadable(error.description());
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure up to
    // then leaves an existing destination as it was.
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly))
        throw SerializerError::writeFailed(destination, file.errorString());
    if (file.write(text) != text.size()) {
        // The message is copied first because cancelWriting() sets an error text of its own, which
        // would hide the real cause.
        const QString why = file.errorString();
        file.cancelWriting();
        throw SerializerError::writeFailed(destination, why);
    }
    if (!file.commit())
        throw SerializerError::writeFailed(destination, file.errorString());
}

QByteArray spaces(int count)
{
    return QByteArray(count, ' ');
}

// How many of the reader's layers start before a byte offset; the whole count when the layers
// cannot be mapped (the check after the edit then decides).
qsizetype readerLayersBefore(const QByteArray &text, qsizetype offset)
{
    const auto layers = readerLayers(text);
    // The largest possible number works as "unknown": appendLayer takes the minimum with the
    // source's count, which places the new layer last.
    if (!layers)
        return std::numeric_limits<qsizetype>::max();
    return std::count_if(layers->begin(), layers->end(), [&](const Element &e) { return e.startBegin < offset; });
}

// Inserts finished layer lines above the layout's closing line. The lines are given without
// line ends; they take the file's own.
void appendLayer(const QString &source, const QString &destination,
                 const std::function<QList<QByteArray>(const QByteArray &indent)> &makeLines)
{
    const Source src = readSource(source);
    QByteArray doc = src.bytes;
    const auto elements = VellXmlScanner::scan(doc);
    if (!elements)
        throw SerializerError::cannotReadSource(source, QStringLiteral("its markup could not be mapped for editing"));
    const Element *layout = nullptr;
    // Of several layout elements the one whose closing tag comes last is used. A self-closing one
    // has no closing line to insert above and is passed over.
    for (const Element &e : *elements)
        if (e.name == "layout" && !e.selfClosing && (!layout || e.endBegin > layout->endBegin))
            layout = &e;
    if (!layout)
        throw SerializerError::missingLayoutClose();
    const qsizetype close = layout->endBegin;
    qsizetype lineStart = close;
    while (lineStart > 0 && (doc[lineStart - 1] == ' ' || doc[lineStart - 1] == '\t'))
        --lineStart;
    // Whole lines are inserted, so the closing tag must have nothing but blanks before it on its
    // line. Where other markup shares the line, the append is refused.
    if (lineStart > 0 && doc[lineStart - 1] != '\n')
        throw SerializerError::missingLayoutClose();
    const QByteArray indent = doc.mid(lineStart, close - lineStart);
    const QByteArray lineEnd = lineStart >= 2 && doc[lineStart - 2] == '\r' ? "\r\n" : "\n";
    QByteArray block;
    for (const QByteArray &line : makeLines(indent))
        block += line + lineEnd;
    doc.insert(lineStart, block);
    // The new layer is read where the layout's closing tag stood: the last one, unless layers
    // follow the layout element; those before and after it must read as they did.
    const qsizetype at = std::min(src.layerCount, readerLayersBefore(doc, lineStart));
    commit(destination, doc, src.layerCount + 1, [&](qsizetype i) -> std::optional<VellLayer> {
        if (i == at)
            return std::nullopt;
        return src.layers[i < at ? i : i - 1];
    });
}

// The type goes into the tag unescaped, so it has to be one of the plain names that kindOfType
// knows. A frame that cannot be written throws here.
QByteArray layerStart(const char *type, const QRectF &frame, qint64 zindex)
{
    return QByteArray("<layer type=\"") + type + "\" frame=\"" + frameText(frame) + "\" zindex=\"" +
           QByteArray::number(zindex) + "\">";
}

} // namespace

// Gives the text as UTF-8 for use as XML element content, or nothing when a character cannot
// appear in XML at all. "a < b & c" becomes "a &lt; b &amp; c"; quotes are left as they are.
std::optional<QByteArray> escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond U+FFFF takes two units and is copied as a pair. A high half without
        // its partner is refused here, and a lone low half falls through the ranges below and is
        // refused there.
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'&')
            out += QStringLiteral("&amp;");
        else if (u == u'<')
            out += QStringLiteral("&lt;");
        else if (u == u'>')
            out += QStringLiteral("&gt;");
        else if (u == u'\r')
            out += QStringLiteral("&#13;");
        else if (u == 0x9 || u == 0xA || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD))
            out += c;
        else
            return std::nullopt;
    }
    return out.toUtf8();
}

// Applies all kinds of edits in memory and writes once, so either every edit reaches the
// destination or none does. Keys are layer indices in the parser's order; they stay valid from one
// kind to the next because no edit here is meant to add or remove a layer. With no edits at all,
// the source's bytes are written unchanged after the check.
void saveLayerEdits(const QString &source, const QString &destination, const QMap<qint64, QRectF> &frameEdits,
                    const QMap<qint64, QString> &filepathEdits, const QMap<qint64, qint64> &zindexEdits,
                    const QMap<qint64, TextboxEdits> &textboxEdits, const QMap<qint64, StampEdits> &stampEdits)
{
    const Source src = readSource(source);
    QByteArray doc = src.bytes;

    applyKind<QString>(doc, src, filepathEdits, [](LayerText &t, const QString &path) {
        t.replaceContentOnly("filepath", escaped(path, "file path"));
    });
    applyKind<qint64>(doc, src, zindexEdits, [](LayerText &t, const qint64 &zindex) {
        t.setStartTagAttribute("zindex", QByteArray::number(zindex));
    });
    applyKind<QRectF>(doc, src, frameEdits,
                      [](LayerText &t, const QRectF &frame) { t.setStartTagAttribute("frame", frameText(frame)); });
    applyKind<TextboxEdits>(doc, src, textboxEdits, applyTextboxEdits);
    applyKind<StampEdits>(doc, src, stampEdits, applyStampEdits);

    // A layer counts as changed if any of the five maps names it, and commit then does not compare
    // it. Its new values are not verified, only that the file parses with the same number of
    // layers.
    const auto named = [&](qsizetype i) {
        return frameEdits.contains(i) || filepathEdits.contains(i) || zindexEdits.contains(i) ||
               textboxEdits.contains(i) || stampEdits.contains(i);
    };
    commit(destination, doc, src.layerCount, [&](qsizetype i) -> std::optional<VellLayer> {
        if (named(i))
            return std::nullopt;
        return src.layers[i];
    });
}

void saveFrameEdits(const QString &source, const QString &destination, const QMap<qint64, QRectF> &edits)
{
    saveLayerEdits(source, destination, edits, {}, {}, {}, {});
}

// Removes one layer with its blanks and checks that the remaining ones still read as before. An
// index out of range, or a text that readerLayers cannot map, throws before anything is removed.
void deleteLayer(const QString &source, const QString &destination, qint64 index)
{
    const Source src = readSource(source);
    QByteArray doc = src.bytes;
    if (index < 0 || index >= src.layerCount)
        throw SerializerError::layerCountMismatch(src.layerCount, index);
    const auto layers = readerLayers(doc);
    if (!layers)
        throw SerializerError::layerCountMismatch(src.layerCount, index);
    const Element &layer = (*layers)[index];
    // Without its root element the text is no XML document at all.
    if (layer.parent < 0)
        throw SerializerError::resultUnreadable(QStringLiteral("the layer is the document's root element"));
    // The indent before the layer and a newline directly after it go too; otherwise a layer on
    // lines of its own would leave a line of blanks behind.
    qsizetype begin = layer.startBegin;
    while (begin > 0 && (doc[begin - 1] == ' ' || doc[begin - 1] == '\t'))
        --begin;
    qsizetype end = layer.endEnd;
    if (end < doc.size() && doc[end] == '\n')
        ++end;
    doc.remove(begin, end - begin);
    // Layers behind the gap move down by one: after deleting index 2 of 5, result layer 2 must
    // equal source layer 3, and result layer 3 source layer 4.
    commit(destination, doc, src.layerCount - 1,
           [&](qsizetype i) -> std::optional<VellLayer> { return src.layers[i < index ? i : i + 1]; });
}

void appendGraphicLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                        const QString &filepath, bool hasMovableFrame, bool hasReplaceableContent)
{
    // The values are formatted before appendLayer runs, so one that cannot be written throws
    // before the source is even opened. The other append functions do the same.
    const QByteArray start = layerStart("graphic", frame, zindex);
    const QByteArray path = escaped(filepath, "file path");
    appendLayer(source, destination, [&](const QByteArray &indent) {
        // The layer sits one step inside the layout's closing tag and its children two: an indent
        // of 4 gives columns 8 and 12.
        const QByteArray l = indent + spaces(4);
        const QByteArray c = l + spaces(4);
        QList<QByteArray> lines{l + start, c + "<filepath>" + path + "</filepath>"};
        // Both flags are written only when true; for false the element is left out rather than
        // written as "no".
        if (hasMovableFrame)
            lines.append(c + "<hasMovableFrame>yes</hasMovableFrame>");
        if (hasReplaceableContent)
            lines.append(c + "<hasReplaceableContent>yes</hasReplaceableContent>");
        lines.append(l + "</layer>");
        return lines;
    });
}

void appendImageLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                      const QString &key, const QString &filepath)
{
    const QByteArray start = layerStart("image", frame, zindex);
    const QByteArray k = escaped(key, "key");
    const QByteArray path = escaped(filepath, "file path");
    // The indent is ignored here and in the two functions below: the layer is written at column 8
    // and its children at 12, which lines up with a layout closing at column 4.
    appendLayer(source, destination, [&](const QByteArray &) {
        return QList<QByteArray>{spaces(8) + start, spaces(12) + "<key>" + k + "</key>",
                                 spaces(12) + "<filepath>" + path + "</filepath>", spaces(8) + "</layer>"};
    });
}

void appendTextboxLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                        const QString &string, const QString &fontName, double fontSize, const QString &colorHex,
                        const QString &textAlignment)
{
    const QByteArray start = layerStart("textbox", frame, zindex);
    const QByteArray s = escaped(string, "string");
    const QByteArray font = escaped(fontName, "font name");
    const QByteArray size = numberText(fontSize, "font size");
    // The colour arrives as text and is escaped but not parsed, unlike the VellColor of an edit,
    // so the caller has to supply a spelling the reader understands.
    const QByteArray color = escaped(colorHex, "colour");
    const QByteArray alignment = escaped(textAlignment, "text alignment");
    appendLayer(source, destination, [&](const QByteArray &) {
        return QList<QByteArray>{spaces(8) + start,
                                 spaces(12) + "<string>" + s + "</string>",
                                 spaces(12) + "<font size=\"" + size + "\">" + font + "</font>",
                                 spaces(12) + "<color>" + color + "</color>",
                                 spaces(12) + "<textAlignment>" + alignment + "</textAlignment>",
                                 spaces(8) + "</layer>"};
    });
}

void appendStampLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                      const QString &key, const QString &stringFormat, const QString &fontName, double fontSize,
                      const QString &colorHex, const QString &textAlignment)
{
    const QByteArray start = layerStart("stamp", frame, zindex);
    const QByteArray k = escaped(key, "key");
    // The format goes into the "string" element, the same one that applyStampEdits changes through
    // stringFormat.
    const QByteArray s = escaped(stringFormat, "string format");
    const QByteArray font = escaped(fontName, "font name");
    const QByteArray size = numberText(fontSize, "font size");
    const QByteArray color = escaped(colorHex, "colour");
    const QByteArray alignment = escaped(textAlignment, "text alignment");
    appendLayer(source, destination, [&](const QByteArray &) {
        return QList<QByteArray>{spaces(8) + start,
                                 spaces(12) + "<key>" + k + "</key>",
                                 spaces(12) + "<string>" + s + "</string>",
                                 spaces(12) + "<font size=\"" + size + "\">" + font + "</font>",
                                 spaces(12) + "<color>" + color + "</color>",
                                 spaces(12) + "<textAlignment>" + alignment + "</textAlignment>",
                                 spaces(8) + "</layer>"};
    });
}

} // namespace VellTemplateSerializer
