/*
 * Maps each item kind to a fixed text name; a value outside the cases yields a null string.
 */
#include "QN7ItemKind.h"

QString toString(QN7ItemKind kind)
{
    switch (kind) {
    case QN7ItemKind::photo:
        return QStringLiteral("photo");
    case QN7ItemKind::movie:
        return QStringLiteral("movie");
    case QN7ItemKind::movieThumbnail:
        return QStringLiteral("movieThumbnail");
    }
    return QString();
}
