/*
 * Maps progress styles to raw names and titles, and raw names back to styles. Parsing tries
 * toString() on each entry of allProgressStyles(), so a new style can be read back only once both
 * know it.
 */
#include "QN7ProgressStyle.h"

QString toString(QN7ProgressStyle style)
{
    switch (style) {
    case QN7ProgressStyle::bar:
        return QStringLiteral("bar");
    case QN7ProgressStyle::reveal:
        return QStringLiteral("reveal");
    case QN7ProgressStyle::ring:
        break;
    }
    // ring leaves the switch to end here, as does a value outside the enum.
    return QStringLiteral("ring");
}

std::optional<QN7ProgressStyle> progressStyleFromString(const QString &raw)
{
    // The match is exact, case included; an unknown name gives nullopt and the caller picks the
    // fallback.
    for (QN7ProgressStyle s : allProgressStyles())
        if (toString(s) == raw)
            return s;
    return std::nullopt;
}

QString progressStyleTitle(QN7ProgressStyle style)
{
    switch (style) {
    case QN7ProgressStyle::bar:
        return QStringLiteral("Bar under thumbnail");
    case QN7ProgressStyle::reveal:
        return QStringLiteral("Dim and reveal");
    case QN7ProgressStyle::ring:
        break;
    }
    return QStringLiteral("Ring");
}

QList<QN7ProgressStyle> allProgressStyles()
{
    return {QN7ProgressStyle::bar, QN7ProgressStyle::reveal, QN7ProgressStyle::ring};
}
