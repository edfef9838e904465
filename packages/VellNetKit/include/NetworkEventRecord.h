#pragma once

#include "NetworkEvent.h"

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

// One logged event: its own identity, when it was logged (wall clock) and what happened.
struct NetworkEventRecord {
    QUuid id;
    QDateTime date;
    NetworkEvent event;

    friend bool operator==(const NetworkEventRecord &, const NetworkEventRecord &) = default;
};

Q_DECLARE_METATYPE(NetworkEventRecord)
