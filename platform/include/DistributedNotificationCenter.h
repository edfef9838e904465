#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Notifications between this program and companion programs on the same desktop: session-bus
// signals on the object path "/org/vell/DistributedNotification", interface
// "org.vell.DistributedNotification", whose member is the notification's name and whose one
// argument is its user information as a{sv}. Anyone on the bus may send one, so everything
// received is outside text. Main thread only.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr char interfaceName[] = "org.vell.DistributedNotification";
    static constexpr char objectPath[] = "/org/vell/DistributedNotification";

    // On the given bus (by default the session bus).
    explicit DistributedNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                           QObject *parent = nullptr);

    // False when there is no bus to talk on; lastError() then says why.
    bool isConnected() const;
    QString lastError() const;

    // Delivers notifications of that name through received() from now on. False without a bus or
    // for a name that cannot be a D-Bus member name.
    bool observe(const QString &name);
    // Sends one notification to every observer on the bus. Values must be types D-Bus carries
    // (texts, numbers, Booleans, text lists, nested maps). False when it could not be sent.
    bool post(const QString &name, const QVariantMap &userInfo);

    // A D-Bus member name: a letter or "_" first, then letters, digits and "_", at most 255.
    static bool isValidName(const QString &name);
    // One a{sv} argument as a map; nested a{sv} become maps, "as" text lists, and other nested
    // containers are left out.
    static QVariantMap userInfoFrom(const QVariant &argument);

Q_SIGNALS:
    // One notification of an observed name; the sender is the sending connection's bus name.
    void received(const QString &name, const QVariantMap &userInfo, const QString &sender);

private Q_SLOTS:
    void deliver(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
};
