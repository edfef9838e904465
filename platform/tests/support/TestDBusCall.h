#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// A D-Bus call that a test waits for with the calling thread's events running, ended by a
// deadline of its own.
//
// QDBusConnection::call() ends by neither: in BlockWithGui mode (Qt 6.4) a reply that comes in
// while the call sets up its wait goes unseen, and the caller sits in an event loop that nothing
// wakes, the reply having taken the call's timeout with it; in Block mode the calling thread
// stops, and with it every answer that thread owes, this very call's included when the callee
// lives there. Here the call is sent asynchronously and its answer waited for.
namespace TestDBusCall {
// The callee's answer: its reply or its error. A call with no answer within timeoutMs fails the
// running test with a message that names it (member, arguments, destination, path) and comes
// back as an error for which isNoAnswer() holds.
QDBusMessage call(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs);
bool isNoAnswer(const QDBusMessage &reply);
// The call as a failure names it: Properties.Get("org.kde.StatusNotifierItem", "ToolTip") to
// :1.7 at /StatusNotifierItem.
QString describe(const QDBusMessage &message);
} // namespace TestDBusCall
