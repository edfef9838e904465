#include "VellParseError.h"

VellParseError::VellParseError(Kind kind, std::optional<QString> underlying)
    : m_kind(kind), m_underlying(std::move(underlying))
{
    m_what = description().toUtf8();
}

QString VellParseError::description() const
{
    if (m_kind == Kind::cannotOpen)
        return QStringLiteral("Could not open XML file");
    return QStringLiteral("XML parse failed: ") + m_underlying.value_or(QStringLiteral("unknown"));
}
