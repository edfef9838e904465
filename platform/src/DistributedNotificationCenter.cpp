/*
 * Broadcasts and receives named notifications as D-Bus signals, with the notification name as the
 * signal member and one string-to-variant map as the payload. observe subscribes a name, and each
 * matching signal then reaches deliver, which unpacks the map and emits received. post sends the
 * same shape, so its signals pass deliver's signature check. Unpacking is recursive: userInfoFrom
 * and plainValue call each other for nested maps.
 */
#include "DistributedNotificationCenter.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace {

// Nested values arrive still marshalled; only the shapes a notification may hold are opened.
std::optional<QVariant> plainValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(qvariant_cast<QDBusVariant>(value).variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    const QString signature = argument.currentSignature();
    if (signature == QLatin1StringView("a{sv}"))
        return DistributedNotificationCenter::userInfoFrom(value);
    if (signature == QLatin1StringView("as"))
        return qdbus_cast<QStringList>(argument);
    // Any other marshalled shape gives nullopt, and userInfoFrom then leaves out that entry while
    // keeping the rest of the map.
    return std::nullopt;
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

bool DistributedNotificationCenter::isConnected() const
{
    return m_bus.isConnected();
}

QString DistributedNotificationCenter::lastError() const
{
    const QDBusError error = m_bus.lastError();
    // A recorded bus error takes precedence; the fixed text covers a connection that is down
    // without one.
    if (error.isValid())
        return error.message();
    return m_bus.isConnected() ? QString() : QStringLiteral("not connected to the session bus");
}

bool DistributedNotificationCenter::observe(const QString &name)
{
    if (!isConnected() || !isValidName(name))
        return false;
    // The empty service name matches signals from any sender. The slot is looked up by its text
    // signature, so renaming deliver or changing its parameter breaks the subscription at run
    // time, not at compile time.
    return m_bus.connect(QString(), QLatin1StringView(objectPath), QLatin1StringView(interfaceName), name, this,
                         SLOT(deliver(QDBusMessage)));
}

bool DistributedNotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    if (!isConnected() || !isValidName(name))
        return false;
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1StringView(objectPath), QLatin1StringView(interfaceName), name);
    signal << userInfo;
    // True means the message was queued for sending, not that anyone received it.
    return m_bus.send(signal);
}

bool DistributedNotificationCenter::isValidName(const QString &name)
{
    // These are the D-Bus rules for a member name: 1 to 255 ASCII letters, digits or underscores,
    // not starting with a digit. "file_added2" passes; "2files" and "file-added" do not.
    if (name.isEmpty() || name.size() > 255 || name.at(0).isDigit())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return true;
}

QVariantMap DistributedNotificationCenter::userInfoFrom(const QVariant &argument)
{
    QVariantMap raw;
    if (argument.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto marshalled = qvariant_cast<QDBusArgument>(argument);
        // The signature is checked before the cast; a different marshalled shape gives an empty
        // map.
        if (marshalled.currentSignature() != QLatin1StringView("a{sv}"))
            return {};
        raw = qdbus_cast<QVariantMap>(marshalled);
    } else if (argument.userType() == QMetaType::QVariantMap) {
        raw = argument.toMap();
    }
    QVariantMap info;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        if (const std::optional<QVariant> value = plainValue(it.value()))
            info.insert(it.key(), *value);
    return info;
}

void DistributedNotificationCenter::deliver(const QDBusMessage &message)
{
    // Exactly one map argument is accepted, so the first argument exists below.
    if (message.type() != QDBusMessage::SignalMessage || message.signature() != QLatin1StringView("a{sv}"))
        return;
    Q_EMIT received(message.member(), userInfoFrom(message.arguments().value(0)), message.service());
}
