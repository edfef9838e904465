#pragma once

#include "VellCanvas.h"

#include "VellParseError.h"

#include <QHash>

#include <memory>

struct VellCanvasReadState;

// Reads a canvas XML file into a VellCanvas, event by event. One object serves one read.
class VellCanvasParser {
public:
    VellCanvasParser();
    ~VellCanvasParser();

    // Throws VellParseError. The path becomes the canvas id and names a canvas that names itself not.
    VellCanvas parse(const QString &path);
    // Reads bytes in place of the file; sourcePath plays the file's part. Never cannotOpen.
    VellCanvas parseData(const QByteArray &data, const QString &sourcePath);

    void startElement(const QString &name, const QHash<QString, QString> &attributes);
    void characters(QStringView text);
    void endElement(const QString &name);

private:
    QString m_sourcePath;
    std::unique_ptr<VellCanvasReadState> m_state;
};
