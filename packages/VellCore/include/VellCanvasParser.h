#pragma once

#include "VellCanvas.h"

#include <QHash>

#include <exception>
#include <memory>

struct VellCanvasReadState;

// Reads a canvas XML file into a VellCanvas, event by event. One object serves one read.
class VellCanvasParser {
public:
    class ParseError : public std::exception {
    public:
        enum class Kind { cannotOpen, parserFailed };
        static ParseError cannotOpen() { return ParseError(Kind::cannotOpen, std::nullopt); }
        static ParseError parserFailed(std::optional<QString> underlying)
        {
            return ParseError(Kind::parserFailed, std::move(underlying));
        }
        Kind kind() const { return m_kind; }
        // "Could not open canvas XML", or "XML parse failed: " and the parser's description.
        QString description() const;
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        ParseError(Kind kind, std::optional<QString> underlying);
        Kind m_kind;
        std::optional<QString> m_underlying;
        QByteArray m_what;
    };

    VellCanvasParser();
    ~VellCanvasParser();

    // Throws ParseError. The path becomes the canvas id and names a canvas that names itself not.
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
