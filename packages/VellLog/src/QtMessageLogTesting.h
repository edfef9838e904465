#pragma once

#include "QtMessageLog.h"

// What the tests use to call the handler straight, as Qt would, without installing it. Not part
// of its interface: the program never calls this.
struct QtMessageLogTesting {
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageLog::handle(type, context, message);
    }
};
