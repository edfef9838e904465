/*
 * Turns one canvas XML document into a VellCanvas. The reader started in parseData sends start,
 * text and end events to this object, which gathers them in the shared read state; the result is
 * built from that state after the run.
 */
#include "VellCanvasParser.h"

#include "VellCanvasReadState.h"
#include "VellXmlEvents.h"

#include <QFile>

VellCanvasParser::VellCanvasParser() : m_state(std::make_unique<VellCanvasReadState>()) {}
VellCanvasParser::~VellCanvasParser() = default;

VellCanvas VellCanvasParser::parse(const QString &path)
{
    return parseData(VellXmlEvents::readDocument(path, VellParseError::Document::canvas), path);
}

VellCanvas VellCanvasParser::parseData(const QByteArray &data, const QString &sourcePath)
{
    m_sourcePath = sourcePath;
    VellXmlEvents::runReader(*this, data, VellParseError::Document::canvas);
    VellCanvasReadState &s = *m_state;
    // With no name in the XML, the canvas is called after its file.
    return VellCanvas{QUrl::fromLocalFile(sourcePath),
                      s.canvasName.isEmpty() ? VellXmlEvents::nameWithoutLastExtension(sourcePath) : s.canvasName,
                      s.canvasURLAttr,
                      s.templates,
                      s.whatToPrint,
                      s.photoEffect,
                      s.destinations,
                      s.canvasExtras};
}

void VellCanvasParser::startElement(const QString &name, const QHash<QString, QString> &attributes)
{
    VellCanvasReadState &s = *m_state;
    s.currentText.clear();
    if (name == u"data") {
        const auto n = attributes.constFind(QStringLiteral("name"));
        // This overwrites any earlier name, while an output element only fills an empty one, so
        // the data name wins.
        if (n != attributes.cend())
            s.canvasName = *n;
        return;
    }
    s.startCanvasElement(name, attributes);
}

void VellCanvasParser::characters(QStringView text)
{
    m_state->currentText.append(text);
}

void VellCanvasParser::endElement(const QString &name)
{
    VellCanvasReadState &s = *m_state;
    const QString t = VellXmlEvents::trimmed(s.currentText);
    // Checked first, so that a filepath or unknown element within a destination is not taken for a
    // canvas value.
    if (s.inDestination) {
        s.endInDestination(name, t);
        return;
    }
    if (s.endCanvasElement(name, t))
        return;
    if (name == u"output") {
        s.inOutput = false;
        return;
    }
    // Unknown elements with text survive as extras, but only inside output.
    if (s.inOutput && !VellCanvasReadState::canvasHandledKeys().contains(name) && !t.isEmpty())
        s.canvasExtras.append({name, t});
}
