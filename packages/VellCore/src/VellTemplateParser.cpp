/*
 * Reads a template document into a size and a list of typed layers. A layer's start tag resets the
 * m_ fields, its child elements fill them, and its end tag makes finishLayer build the layer type
 * named by the type attribute. The reader also reports tag offsets, which are recorded beside the
 * layers.
 */
#include "VellTemplateParser.h"

#include "VellValueSyntax.h"
#include "VellXmlEvents.h"

#include <QFile>

namespace VS = VellValueSyntax;

VellTemplate VellTemplateParser::parse(const QString &path)
{
    return parseData(VellXmlEvents::readDocument(path, VellParseError::Document::templateFile));
}

VellTemplate VellTemplateParser::parseData(const QByteArray &data)
{
    // The callback keeps only the latest offset; resetLayer copies it when a layer starts.
    VellXmlEvents::runReader(*this, data, VellParseError::Document::templateFile,
                             [this](qint64 offset) { m_lastTagEnd = offset; });
    return VellTemplate{m_size, m_layers};
}

void VellTemplateParser::startElement(const QString &name, const QHash<QString, QString> &attributes)
{
    // Text is gathered afresh from each start tag, so an element's end sees nothing written before
    // its last child began.
    m_currentText.clear();
    const auto attr = [&](const char *key) -> std::optional<QString> {
        const auto it = attributes.constFind(QLatin1StringView(key));
        if (it == attributes.cend())
            return std::nullopt;
        return *it;
    };
    if (name == u"layout") {
        // A missing or unreadable size leaves m_size as it was.
        if (const auto s = attr("size"))
            if (const auto size = VS::size(*s))
                m_size = *size;
    } else if (name == u"layer") {
        // Has to happen at the start tag, before any child element stores its value.
        resetLayer(attributes);
    } else if (name == u"font") {
        // The size is an attribute but the font name is the element's text, so one font element is
        // handled partly here and partly in endElement.
        if (const auto s = attr("size"))
            if (const auto v = VS::number(*s))
                m_fontSize = *v;
    } else if (name == u"shadow") {
        const auto blur = attr("blur");
        const auto color = attr("color");
        const auto offset = attr("offset");
        // Attributes are available only at the start tag, while the on/off text arrives by the end
        // tag. The pending fields carry them across, and each start rewrites them all, so nothing
        // is left from an earlier shadow.
        m_pendingShadowBlur = blur ? VS::number(*blur).value_or(0) : 0;
        m_pendingShadowColor = color ? VS::colorFromHex(*color) : std::nullopt;
        m_pendingShadowOffset = offset ? VS::size(*offset).value_or(QSizeF(0, 0)) : QSizeF(0, 0);
    } else if (name == u"border") {
        const auto clips = attr("clipsContent");
        const auto color = attr("color");
        const auto width = attr("width");
        // Clipping is off unless the attribute says otherwise.
        m_pendingBorderClipsContent = VS::boolean(clips.value_or(QStringLiteral("no")));
        m_pendingBorderColor = color ? VS::colorFromHex(*color) : std::nullopt;
        m_pendingBorderWidth = width ? VS::number(*width).value_or(0) : 0;
    } else if (name == u"background") {
        const auto color = attr("color");
        m_pendingBackgroundColor = color ? VS::colorFromHex(*color) : std::nullopt;
    }
}

// Restores every per-layer field to its default, so a layer that omits an element does not inherit
// the previous layer's value. A new per-layer field must be reset here as well.
void VellTemplateParser::resetLayer(const QHash<QString, QString> &attributes)
{
    const auto type = attributes.constFind(QStringLiteral("type"));
    // Copied now because tags inside the layer move m_lastTagEnd on.
    m_layerTagEnd = m_lastTagEnd;
    m_layerType = type == attributes.cend() ? std::nullopt : std::optional<QString>(*type);
    const auto frame = attributes.constFind(QStringLiteral("frame"));
    // A missing or malformed frame gives an empty rectangle, and the layer is still kept.
    m_layerFrame = frame == attributes.cend() ? QRectF() : VS::rect(*frame).value_or(QRectF());
    const auto zindex = attributes.constFind(QStringLiteral("zindex"));
    m_layerZindex = zindex == attributes.cend() ? 0 : VS::integer(*zindex).value_or(0);
    m_filepath.reset();
    m_key.reset();
    m_string.reset();
    m_fontName.reset();
    // Zero means no size was given; finishLayer replaces it with 16.
    m_fontSize = 0;
    m_color.reset();
    m_gravity = VellGravity::fill;
    m_hasMovableFrame = false;
    m_hasReplaceableContent = false;
    m_textAlignment.reset();
    m_hideExtension = false;
    m_hideImageNumber = false;
    m_prefixString.reset();
    m_excludeFromPrintToFile = false;
    m_excludeFromPrintToPrinter = false;
    m_rotation = 0;
    m_autorotate = false;
    // Opaque by default, so text without a textOpacity element stays visible.
    m_textOpacity = 1.0;
    m_shadow.reset();
    m_border.reset();
    m_background.reset();
}

void VellTemplateParser::characters(QStringView text)
{
    m_currentText.append(text);
}

void VellTemplateParser::endElement(const QString &name)
{
    const QString t = VellXmlEvents::trimmed(m_currentText);
    // Names are compared exactly, including case, and unknown elements are ignored. A value
    // element that occurs twice in a layer leaves its last value. Unreadable numbers fall back to
    // the neutral setting: rotation 0, opacity 1.
    if (name == u"filepath")
        m_filepath = t;
    else if (name == u"key")
        m_key = t;
    else if (name == u"string")
        m_string = t;
    else if (name == u"font")
        m_fontName = t;
    else if (name == u"textAlignment")
        m_textAlignment = t;
    else if (name == u"prefixString")
        m_prefixString = t;
    else if (name == u"color")
        m_color = VS::colorFromHex(t);
    else if (name == u"gravity")
        m_gravity = vellGravityFromText(t);
    else if (name == u"hasMovableFrame")
        m_hasMovableFrame = VS::boolean(t);
    else if (name == u"hasReplaceableContent")
        m_hasReplaceableContent = VS::boolean(t);
    else if (name == u"hideExtension")
        m_hideExtension = VS::boolean(t);
    else if (name == u"hideImageNumber")
        m_hideImageNumber = VS::boolean(t);
    else if (name == u"excludeFromPrintToFile")
        m_excludeFromPrintToFile = VS::boolean(t);
    else if (name == u"excludeFromPrintToPrinter")
        m_excludeFromPrintToPrinter = VS::boolean(t);
    else if (name == u"autorotate")
        m_autorotate = VS::boolean(t);
    else if (name == u"rotation")
        m_rotation = VS::number(t).value_or(0);
    else if (name == u"textOpacity")
        m_textOpacity = VS::number(t).value_or(1);
    else if (name == u"shadow")
        m_shadow = VellShadowAttrs{VS::boolean(t), m_pendingShadowBlur,
                                   m_pendingShadowColor.value_or(VellColor::opaqueBlack()), m_pendingShadowOffset};
    else if (name == u"border")
        m_border = VellBorderAttrs{VS::boolean(t), m_pendingBorderClipsContent,
                                   m_pendingBorderColor.value_or(VellColor::opaqueBlack()), m_pendingBorderWidth};
    else if (name == u"background")
        m_background = VellBackgroundAttrs{VS::boolean(t), m_pendingBackgroundColor.value_or(VellColor::opaqueWhite())};
    else if (name == u"layer")
        finishLayer();
}

// Turns the collected fields into one layer, using only those its type needs. Layers are appended
// in document order; zindex is stored but does not sort them here.
void VellTemplateParser::finishLayer()
{
    // A layer without a type attribute is dropped, and no tag offset is recorded for it.
    if (!m_layerType)
        return;
    const QString &type = *m_layerType;
    // Shared by textbox and stamp, the two types that draw text. The fallbacks cover missing
    // elements only: an empty font element keeps its empty name. Sizes of zero or below become 16.
    const auto style = [this] {
        return VellTextStyle{m_fontName.value_or(QStringLiteral("Helvetica")),
                             m_fontSize > 0 ? m_fontSize : 16,
                             m_color.value_or(VellColor::opaqueBlack()),
                             m_textAlignment.value_or(QStringLiteral("left")),
                             m_textOpacity,
                             m_rotation,
                             m_autorotate,
                             m_excludeFromPrintToFile,
                             m_excludeFromPrintToPrinter,
                             m_shadow,
                             m_border,
                             m_background};
    };
    if (type == u"graphic") {
        // Absent optional texts become empty strings, so a layer with no filepath is still added.
        m_layers.append(VellGraphicLayer{m_layerFrame, m_layerZindex, m_filepath.value_or(QString()), m_gravity,
                                         m_hasMovableFrame, m_hasReplaceableContent});
    } else if (type == u"image") {
        m_layers.append(
            VellImageLayer{m_layerFrame, m_layerZindex, m_key.value_or(QString()), m_filepath.value_or(QString())});
    } else if (type == u"textbox") {
        m_layers.append(VellTextboxLayer{style(), m_layerFrame, m_layerZindex, m_string.value_or(QString()),
                                         m_hasMovableFrame, m_hasReplaceableContent});
    } else if (type == u"node") {
        m_layers.append(
            VellNodeLayer{m_layerFrame, m_layerZindex, m_filepath.value_or(QString()), m_key.value_or(QString())});
    } else if (type == u"stamp") {
        m_layers.append(VellStampLayer{style(), m_layerFrame, m_layerZindex, m_key.value_or(QString()),
                                       m_string.value_or(QString()), m_prefixString.value_or(QString()),
                                       m_hideExtension, m_hideImageNumber});
    }
    // Keeps both lists in step, so that entry i of m_layerTagEnds belongs to layer i. An unknown
    // type appends no layer, the sizes are then equal and its offset is skipped: graphic, unknown,
    // image gives two layers and two offsets.
    if (m_layerTagEnds.size() < m_layers.size())
        m_layerTagEnds.append(m_layerTagEnd);
}
