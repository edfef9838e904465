/*
 * Gathers the values of one canvas while a reader walks the XML. An element start opens a template
 * or destination and clears its working fields, child ends fill them, and the closing tag appends
 * the finished item to its list. While inDestination is set, ends belong in endInDestination;
 * otherwise they go to endCanvasElement, whose false result leaves the element to the caller.
 */
#include "VellCanvasReadState.h"

#include "VellValueSyntax.h"

const QSet<QString> &VellCanvasReadState::knownDestKeys()
{
    static const QSet<QString> keys{QStringLiteral("queue"),   QStringLiteral("model"),  QStringLiteral("papersize"),
                                    QStringLiteral("gravity"), QStringLiteral("copies"), QStringLiteral("filepath")};
    return keys;
}

// Names kept out of the canvas extras. An element given its own handling belongs here too, or its
// text could be stored a second time as an extra.
const QSet<QString> &VellCanvasReadState::canvasHandledKeys()
{
    static const QSet<QString> keys{QStringLiteral("output"),      QStringLiteral("template"),
                                    QStringLiteral("destination"), QStringLiteral("layout"),
                                    QStringLiteral("whattoprint"), QStringLiteral("photoEffect"),
                                    QStringLiteral("filepath")};
    return keys;
}

bool VellCanvasReadState::startCanvasElement(const QString &name, const QHash<QString, QString> &attributes)
{
    if (name == u"output") {
        inOutput = true;
        const auto n = attributes.constFind(QStringLiteral("name"));
        // Only an empty name is filled, so one set earlier is kept; the url below likewise keeps
        // its first value.
        if (canvasName.isEmpty() && n != attributes.cend())
            canvasName = *n;
        const auto url = attributes.constFind(QStringLiteral("url"));
        if (!canvasURLAttr && url != attributes.cend())
            canvasURLAttr = *url;
        return true;
    }
    if (name == u"template") {
        inTemplate = true;
        currentTemplateRole = attributes.value(QStringLiteral("id"));
        currentTemplateFilepath.clear();
        return true;
    }
    if (name == u"destination") {
        inDestination = true;
        const auto type = attributes.constFind(QStringLiteral("type"));
        currentDestKind = type == attributes.cend() ? std::nullopt : VellCanvasDestination::kindFromRaw(*type);
        // Optional elements may be absent, so without these resets a destination lacking copies
        // would inherit the previous one's count.
        currentDestQueue.reset();
        currentDestModel.reset();
        currentDestPaper.reset();
        currentDestGravity.reset();
        currentDestCopies.reset();
        currentDestFilepath.reset();
        currentDestExtras.clear();
        return true;
    }
    return false;
}

void VellCanvasReadState::endInDestination(const QString &name, const QString &t)
{
    if (name == u"queue") {
        currentDestQueue = t;
    } else if (name == u"model") {
        currentDestModel = t;
    } else if (name == u"papersize") {
        currentDestPaper = t;
    } else if (name == u"gravity") {
        currentDestGravity = t;
    } else if (name == u"copies") {
        currentDestCopies = VellValueSyntax::integer(t);
    } else if (name == u"filepath") {
        // An open template claims the path even within a destination.
        if (inTemplate)
            currentTemplateFilepath = t;
        else
            currentDestFilepath = t;
    } else if (name == u"destination") {
        // A missing or unrecognised type ends up as filepath. The id is new on each parse, so it
        // cannot identify a destination across two reads.
        destinations.append(
            VellCanvasDestination{QUuid::createUuid(), currentDestKind.value_or(VellCanvasDestination::Kind::filepath),
                                  currentDestQueue, currentDestModel, currentDestPaper, currentDestGravity,
                                  currentDestCopies, currentDestFilepath, currentDestExtras});
        inDestination = false;
        currentDestKind.reset();
    } else if (!knownDestKeys().contains(name) && !t.isEmpty()) {
        currentDestExtras.append({name, t});
    }
    // Emptied so that the parent's end does not see its last child's text.
    currentText.clear();
}

bool VellCanvasReadState::endCanvasElement(const QString &name, const QString &t)
{
    if (name == u"filepath" && inTemplate) {
        currentTemplateFilepath = t;
        return true;
    }
    if (name == u"template") {
        QString role = currentTemplateRole;
        const QString path = currentTemplateFilepath;
        // A template with neither id nor path is dropped. A path alone gets the placeholder role,
        // and an id alone is kept with an empty path.
        if (!(role.isEmpty() && path.isEmpty())) {
            if (role.isEmpty())
                role = QStringLiteral("(unnamed)");
            templates.append(VellCanvasTemplate{QUuid::createUuid(), role, path});
        }
        inTemplate = false;
        return true;
    }
    if (name == u"whattoprint") {
        whatToPrint = t;
        return true;
    }
    if (name == u"photoEffect") {
        photoEffect = t;
        return true;
    }
    return false;
}

// Clears the finished canvas only. The open-element flags and working fields stay, as the element
// starts and ends manage those.
void VellCanvasReadState::resetCanvas()
{
    canvasName.clear();
    whatToPrint.clear();
    photoEffect.clear();
    canvasURLAttr.reset();
    templates.clear();
    destinations.clear();
    canvasExtras.clear();
}
