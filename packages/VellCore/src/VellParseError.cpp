/*
 * Builds the message for a failed open or parse once, at construction, and keeps it as UTF-8
 * bytes.
 */
#include "VellParseError.h"

VellParseError::VellParseError(Kind kind, Document document, std::optional<QString> underlying)
    : m_kind(kind)
    , m_document(document)
    , m_underlying(std::move(underlying))
{
    m_what = description().toUtf8();
}

QString VellParseError::description() const
{
    // A parser failure reports the underlying text whatever the document; the document type only
    // selects among the open failures.
    if (m_kind == Kind::parserFailed)
        return QStringLiteral("XML parse failed: ") + m_underlying.value_or(QStringLiteral("unknown"));
    switch (m_document) {
    case Document::canvas:
        return QStringLiteral("Could not open canvas XML");
    case Document::package:
        return QStringLiteral("Could not open package XML");
    case Document::templateFile:
        break;
    }
    return QStringLiteral("Could not open XML file");
}
