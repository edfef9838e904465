/*
 * Reads a package document: its name, code, prices and extras, plus one canvas for each output
 * element. Canvas elements are delegated to the shared read state, while price and package
 * elements are handled here. When an output closes, the state is copied into a canvas and cleared
 * for the next one; parseData assembles the package after the reader has finished.
 */
#include "VellPackageParser.h"

#include "VellCanvasReadState.h"
#include "VellValueSyntax.h"
#include "VellXmlEvents.h"

#include <QFile>

namespace {

// Names that must not turn up among the package extras, even where no branch of endElement has
// consumed them.
const QSet<QString> &packageHandledKeys()
{
    static const QSet<QString> keys{QStringLiteral("data"), QStringLiteral("package"), QStringLiteral("output"),
                                    QStringLiteral("price"), QStringLiteral("quantity")};
    return keys;
}

} // namespace

VellPackageParser::VellPackageParser() : m_state(std::make_unique<VellCanvasReadState>()) {}
VellPackageParser::~VellPackageParser() = default;

VellPackage VellPackageParser::parse(const QString &path)
{
    return parseData(VellXmlEvents::readDocument(path, VellParseError::Document::package), path);
}

VellPackage VellPackageParser::parseData(const QByteArray &data, const QString &sourcePath)
{
    m_sourcePath = sourcePath;
    VellXmlEvents::runReader(*this, data, VellParseError::Document::package);
    return VellPackage{QUrl::fromLocalFile(sourcePath),
                       m_pkgName.isEmpty() ? VellXmlEvents::nameWithoutLastExtension(sourcePath) : m_pkgName,
                       m_pkgPlucode,
                       m_prices,
                       m_flatPrice,
                       m_packageExtras,
                       m_collectedCanvases};
}

void VellPackageParser::startElement(const QString &name, const QHash<QString, QString> &attributes)
{
    VellCanvasReadState &s = *m_state;
    s.currentText.clear();
    const auto attr = [&](const char *key) -> std::optional<QString> {
        const auto it = attributes.constFind(QLatin1StringView(key));
        if (it == attributes.cend())
            return std::nullopt;
        return *it;
    };
    if (name == u"data") {
        // Values on data replace earlier ones, whereas the package element below only fills gaps,
        // so its id serves as the name only if none is set.
        if (const auto n = attr("name"))
            m_pkgName = *n;
        if (const auto p = attr("plucode"))
            m_pkgPlucode = *p;
    } else if (name == u"package") {
        m_inPackage = true;
        if (const auto id = attr("id"); id && m_pkgName.isEmpty())
            m_pkgName = *id;
        if (const auto p = attr("plucode"); p && !m_pkgPlucode)
            m_pkgPlucode = *p;
    } else if (name == u"price") {
        m_inPriceBlock = true;
        // Each price block starts without tiers; the flag decides at its end whether its own text
        // counts as a flat price.
        m_priceHadTiers = false;
    } else if (name == u"quantity") {
        if (m_inPriceBlock) {
            const auto start = attr("start");
            // A missing or unreadable start means the tier begins at 1: start="10" gives 10,
            // start="ten" gives 1.
            m_currentPriceStart = start ? VellValueSyntax::integer(*start).value_or(1) : 1;
        }
    } else {
        s.startCanvasElement(name, attributes);
    }
}

void VellPackageParser::characters(QStringView text)
{
    m_state->currentText.append(text);
}

void VellPackageParser::endElement(const QString &name)
{
    VellCanvasReadState &s = *m_state;
    const QString t = VellXmlEvents::trimmed(s.currentText);
    // Comes before the price and canvas branches because an open destination owns every element
    // end up to and including its own.
    if (s.inDestination) {
        s.endInDestination(name, t);
        return;
    }
    if (m_inPriceBlock && name == u"quantity") {
        m_prices.append(VellPackagePrice{m_currentPriceStart, t});
        m_priceHadTiers = true;
        s.currentText.clear();
        return;
    }
    if (m_inPriceBlock && name == u"price") {
        // Text directly in price, such as 5.00, is the flat price only if the block held no
        // quantity element.
        if (!m_priceHadTiers && !t.isEmpty())
            m_flatPrice = t;
        m_inPriceBlock = false;
        s.currentText.clear();
        return;
    }
    if (s.endCanvasElement(name, t))
        return;
    if (name == u"output") {
        s.inOutput = false;
        // The canvas is complete only here, after its templates and destinations have closed.
        closeCanvas();
        return;
    }
    if (name == u"package") {
        m_inPackage = false;
        return;
    }
    // Unknown elements go to the innermost owner: the canvas while an output is open, otherwise
    // the package.
    if (s.inOutput) {
        if (!VellCanvasReadState::canvasHandledKeys().contains(name) && !t.isEmpty())
            s.canvasExtras.append({name, t});
    } else if (m_inPackage) {
        if (!packageHandledKeys().contains(name) && !t.isEmpty())
            m_packageExtras.append({name, t});
    }
}

void VellPackageParser::closeCanvas()
{
    VellCanvasReadState &s = *m_state;
    m_collectedCanvases.append(VellCanvas{
        QUrl::fromLocalFile(m_sourcePath), s.canvasName.isEmpty() ? QStringLiteral("(unnamed canvas)") : s.canvasName,
        s.canvasURLAttr, s.templates, s.whatToPrint, s.photoEffect, s.destinations, s.canvasExtras});
    // Without this, the next canvas would repeat these templates and destinations, and would keep
    // this name, since output fills only an empty one.
    s.resetCanvas();
}
