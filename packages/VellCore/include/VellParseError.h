#pragma once

#include <QString>

#include <exception>
#include <optional>

// The error of the template, canvas and package readers.
class VellParseError : public std::exception {
public:
    enum class Kind { cannotOpen, parserFailed };
    // Which reader failed to open its file; it names the file in the description.
    enum class Document { templateFile, canvas, package };

    static VellParseError cannotOpen(Document document = Document::templateFile)
    {
        return VellParseError(Kind::cannotOpen, document, std::nullopt);
    }
    static VellParseError parserFailed(std::optional<QString> underlying, Document document = Document::templateFile)
    {
        return VellParseError(Kind::parserFailed, document, std::move(underlying));
    }

    Kind kind() const { return m_kind; }
    Document document() const { return m_document; }
    const std::optional<QString> &underlying() const { return m_underlying; }
    // "Could not open XML file" ("… canvas XML", "… package XML"), or "XML parse failed: " and
    // the parser's description.
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    VellParseError(Kind kind, Document document, std::optional<QString> underlying);

    Kind m_kind;
    Document m_document;
    std::optional<QString> m_underlying;
    QByteArray m_what;
};
