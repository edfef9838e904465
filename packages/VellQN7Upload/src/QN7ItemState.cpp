/*
 * Turns the kind of an item's state into a fixed text name.
 */
#include "QN7ItemState.h"

QString toString(QN7ItemState::Kind kind)
{
    // Without a default label, compilers can warn when a new enumerator has no name here.
    switch (kind) {
    case QN7ItemState::Kind::failed:
        return QStringLiteral("failed");
    case QN7ItemState::Kind::queued:
        return QStringLiteral("queued");
    case QN7ItemState::Kind::waitingForMovie:
        return QStringLiteral("waitingForMovie");
    case QN7ItemState::Kind::waitingForThumbnail:
        return QStringLiteral("waitingForThumbnail");
    case QN7ItemState::Kind::uploading:
        return QStringLiteral("uploading");
    case QN7ItemState::Kind::done:
        return QStringLiteral("done");
    }
    // Reached only by a value outside the cases above.
    return {};
}
