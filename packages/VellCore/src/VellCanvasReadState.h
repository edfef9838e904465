#pragma once

#include "VellCanvas.h"

#include <QHash>
#include <QSet>

// What the canvas reader and the package reader share: the canvas vocabulary (templates,
// destinations, what to print, photo effect, extras) accumulated between events.
struct VellCanvasReadState {
    QString canvasName;
    std::optional<QString> canvasURLAttr;
    QString whatToPrint;
    QString photoEffect;
    QList<VellCanvasTemplate> templates;
    QList<VellCanvasDestination> destinations;
    VellNamedValues canvasExtras;
    QString currentText;
    bool inOutput = false;
    bool inTemplate = false;
    QString currentTemplateRole;
    QString currentTemplateFilepath;
    bool inDestination = false;
    std::optional<VellCanvasDestination::Kind> currentDestKind;
    std::optional<QString> currentDestQueue, currentDestModel, currentDestPaper, currentDestGravity;
    std::optional<qint64> currentDestCopies;
    std::optional<QString> currentDestFilepath;
    VellNamedValues currentDestExtras;

    static const QSet<QString> &knownDestKeys();
    static const QSet<QString> &canvasHandledKeys();

    // Element starts of "output", "template" and "destination"; false for any other name.
    bool startCanvasElement(const QString &name, const QHash<QString, QString> &attributes);
    // The element end while inside a destination (the text is emptied afterwards).
    void endInDestination(const QString &name, const QString &trimmedText);
    // Element ends of "filepath" inside a template, "template", "whattoprint" and "photoEffect";
    // false for any other name.
    bool endCanvasElement(const QString &name, const QString &trimmedText);
    // Takes what has accumulated for one canvas and starts afresh.
    void resetCanvas();
};
