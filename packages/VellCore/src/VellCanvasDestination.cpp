/*
 * Converts a destination kind to and from its XML text; matching is case-sensitive, and unknown
 * text yields nullopt, not a default.
 */
#include "VellCanvasDestination.h"

std::optional<VellCanvasDestination::Kind> VellCanvasDestination::kindFromRaw(const QString &raw)
{
    if (raw == u"printer")
        return Kind::printer;
    if (raw == u"filepath")
        return Kind::filepath;
    return std::nullopt;
}

QString VellCanvasDestination::rawText(Kind kind)
{
    return kind == Kind::printer ? QStringLiteral("printer") : QStringLiteral("filepath");
}
