#include "TrayHost.h"
#include "X11Connection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer in this time counts as no tray (the first question blocks).
constexpr int askTimeoutMs = 2000;

QDBusMessage hostQuestion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool hostAnswer(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// The screen of the display Qt opened: the number after the dot in DISPLAY, else 0.
int displayScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    bool ok = false;
    const int screen = dot < 0 ? 0 : display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

} // namespace

TrayHost::TrayHost(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto *names = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    if (newOwner.isEmpty()) {
                        ++m_question;
                        setStatusNotifier(false);
                        return;
                    }
                    askWatcher();
                });
        // A watcher may come before the panel's host registers with it, and a host may leave
        // while the watcher stays.
        for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(watcherService, watcherPath, watcherInterface, QLatin1StringView(signal), this,
                        SLOT(askWatcher()));
        // The first answer is waited for: the program decides at start whether its window must show.
        if (bus.interface()->isServiceRegistered(watcherService))
            m_statusNotifier = hostAnswer(bus.call(hostQuestion(), QDBus::Block, askTimeoutMs));
    }
    if (X11Connection::ofQt()) {
        lookForXEmbed();
        m_xembedTimer = new QTimer(this);
        m_xembedTimer->setInterval(xembedLookMs);
        connect(m_xembedTimer, &QTimer::timeout, this, &TrayHost::lookForXEmbed);
        m_xembedTimer->start();
    }
}

TrayHost::~TrayHost() = default;

void TrayHost::askWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const quint64 question = ++m_question;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), askTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, question] {
        call->deleteLater();
        if (question == m_question)
            setStatusNotifier(hostAnswer(call->reply()));
    });
}

void TrayHost::setStatusNotifier(bool present)
{
    const bool before = isAvailable();
    m_statusNotifier = present;
    changed(before);
}

void TrayHost::lookForXEmbed()
{
    xcb_connection_t *c = X11Connection::ofQt();
    if (!c)
        return;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(displayScreen());
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    bool owned = false;
    // Only if exists: an atom nobody ever made has no owner.
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
    }
    std::free(atom);
    const bool before = isAvailable();
    m_xembed = owned;
    changed(before);
}

void TrayHost::changed(bool before)
{
    if (isAvailable() != before)
        emit availableChanged(isAvailable());
}
