/*
 * Shows a notification through the session bus in two asynchronous steps: it asks the server for
 * its capabilities, then calls Notify, with the body escaped only if the server reads markup. Both
 * replies come back through one watcher helper, which depends on the event loop. The callback may
 * be empty; otherwise it gets the returned number, or nullopt when the bus is down or either call
 * fails.
 */
#include "DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// Runs done with the answer once the call ends; the watcher removes itself.
template <typename Reply, typename Then> void whenAnswered(const QDBusPendingCall &call, Then then)
{
    // The application object must exist by now, as it is the watcher's parent.
    auto *watcher = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, then](QDBusPendingCallWatcher *) {
        then(Reply(*watcher));
        watcher->deleteLater();
    });
}

void notify(const QDBusConnection &bus, const DesktopNotification::Request &request, bool markup,
            const DesktopNotification::Done &done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), request.desktopEntry}};
    // Notify takes its arguments by position and type: application name, id to replace, icon,
    // summary, body, actions, hints, timeout. The desktop entry serves as both icon and hint.
    call << QCoreApplication::applicationName() << request.replacesId << request.desktopEntry << request.summary
         << (markup ? DesktopNotification::escapeMarkup(request.body) : request.body) << QStringList() << hints
         << qint32(request.timeoutMs);
    whenAnswered<QDBusPendingReply<uint>>(bus.asyncCall(call), [done](const QDBusPendingReply<uint> &reply) {
        if (done)
            done(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
    });
}

} // namespace

void DesktopNotification::send(const Request &request, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Here the callback runs before send returns; after a bus call it runs later, from the
        // event loop.
        if (done)
            done(std::nullopt);
        return;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    // The captures are copies because send has returned by the time the answer comes.
    whenAnswered<QDBusPendingReply<QStringList>>(
        bus.asyncCall(ask), [bus, request, done](const QDBusPendingReply<QStringList> &reply) {
            if (reply.isError()) {
                if (done)
                    done(std::nullopt);
                return;
            }
            // Escaping turns "R&D" into "R&amp;D", which a server without markup support would
            // show literally.
            notify(bus, request, reply.value().contains(QStringLiteral("body-markup")), done);
        });
}

QString DesktopNotification::escapeMarkup(const QString &text)
{
    return text.toHtmlEscaped();
}
