/*
 * Holds one reduce-motion flag for the process and, once asked, keeps it in step with the desktop
 * through the settings portal. followDesktop subscribes to changes and reads the present value
 * without waiting; both ways end in set, which emits changed only when the flag turns. The
 * desktop's key says whether animations are enabled, so its value is inverted.
 */
#include "ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapPortalValue(QVariant v)
{
    // A bool inside two variants takes two rounds; the limit of three bounds the loop whatever the
    // nesting.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace

ReduceMotion &ReduceMotion::shared()
{
    static ReduceMotion *instance = new ReduceMotion; // lives as long as the process
    return *instance;
}

void ReduceMotion::set(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    Q_EMIT changed(on);
}

void ReduceMotion::followDesktop()
{
    if (m_following)
        return;
    // Set before the bus is checked, so after a call that found no session bus a later one does
    // nothing either.
    m_following = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so that a change between the two is not missed.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return; // no portal, or it does not know the key: motion stays on
        const QVariant v = unwrapPortalValue(QVariant::fromValue(reply.value()));
        // A value of another type leaves the flag as it was.
        if (v.typeId() == QMetaType::Bool)
            set(!v.toBool());
    });
}

void ReduceMotion::onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for other settings too.
    if (ns != kNamespace || key != kKey)
        return;
    const QVariant v = unwrapPortalValue(value.variant());
    if (v.typeId() == QMetaType::Bool)
        set(!v.toBool());
}
