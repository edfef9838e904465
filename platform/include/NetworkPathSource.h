#pragma once

#include "NetworkPath.h"

#include <QObject>

// Where the current network path comes from. Lives on the main thread; the Linux source reads
// route netlink, tests hand in paths of their own.
class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual NetworkPath currentPath() const = 0;

Q_SIGNALS:
    // Once per coalesced change, carrying the new path.
    void pathChanged(const NetworkPath &path);
};
