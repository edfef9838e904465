#include "VellCanvasParser.h"

#include "VellCanvasReadState.h"
#include "VellXmlEvents.h"

#include <QFile>

VellCanvasParser::ParseError::ParseError(Kind kind, std::optional<QString> underlying)
    : m_kind(kind), m_underlying(std::move(underlying))
{
    m_what = description().toUtf8();
}

QString VellCanvasParser::ParseError::description() const
{
    if (m_kind == Kind::cannotOpen)
        return QStringLiteral("Could not open canvas XML");
    return QStringLiteral("XML parse failed: ") + m_underlying.value_or(QStringLiteral("unknown"));
}

VellCanvasParser::VellCanvasParser() : m_state(std::make_unique<VellCanvasReadState>()) {}
VellCanvasParser::~VellCanvasParser() = default;

VellCanvas VellCanvasParser::parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ParseError::cannotOpen();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ParseError::cannotOpen();
    return parseData(data, path);
}

VellCanvas VellCanvasParser::parseData(const QByteArray &data, const QString &sourcePath)
{
    m_sourcePath = sourcePath;
    VellXmlEvents::Handler handler;
    handler.start = [this](const QString &n, const VellXmlEvents::Attributes &a) { startElement(n, a); };
    handler.characters = [this](QStringView t) { characters(t); };
    handler.end = [this](const QString &n) { endElement(n); };
    if (auto failure = VellXmlEvents::run(data, handler))
        throw ParseError::parserFailed(*failure);
    VellCanvasReadState &s = *m_state;
    return VellCanvas{QUrl::fromLocalFile(sourcePath),
                      s.canvasName.isEmpty() ? VellXmlEvents::nameWithoutLastExtension(sourcePath)
                                             : s.canvasName,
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
    if (s.inOutput && !VellCanvasReadState::canvasHandledKeys().contains(name) && !t.isEmpty())
        s.canvasExtras.append({name, t});
}
