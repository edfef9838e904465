#include "TestDBusCall.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace {
const QString noAnswerName = QStringLiteral("org.vell.Test.NoAnswer");
// The bus's own timeout comes later than the deadline, so a call without an answer is always
// ended here, by the deadline, and named; an answer the bus makes up itself (the callee left
// without replying) still comes through as the error it is.
constexpr int busTimeoutGraceMs = 5000;

QString argumentText(const QVariant &argument)
{
    if (argument.metaType() == QMetaType::fromType<QString>())
        return u'"' + argument.toString() + u'"';
    const QString text = argument.toString();
    return text.isEmpty() ? QString::fromLatin1(argument.typeName()) : text;
}
} // namespace

namespace TestDBusCall {

QDBusMessage call(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, timeoutMs + busTimeoutGraceMs));
    // The watcher learns of the answer under the call's own lock, however early it comes, and
    // says so through this thread's queue; the timer ends the wait when nothing does.
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!watcher.isFinished() && !deadline.hasExpired()) {
        timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (watcher.isFinished())
        return watcher.reply();
    const QString failure = QStringLiteral("no answer within %1 ms to %2").arg(timeoutMs).arg(describe(message));
    QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    return QDBusMessage::createError(noAnswerName, failure);
}

bool isNoAnswer(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == noAnswerName;
}

QString describe(const QDBusMessage &message)
{
    QStringList arguments;
    for (const QVariant &argument : message.arguments())
        arguments << argumentText(argument);
    const QString interface = message.interface().section(u'.', -1);
    return QStringLiteral("%1%2(%3) to %4 at %5")
        .arg(interface.isEmpty() ? QString() : interface + u'.', message.member(), arguments.join(QStringLiteral(", ")),
             message.service(), message.path());
}

} // namespace TestDBusCall
