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

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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

xcb_window_t rootWindow(xcb_connection_t *c, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : XCB_NONE;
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
        // Each question within the same bound (a bus that hangs must not hold the start for the
        // bus's default 25 s); the owner is asked first, so a watcher is never started by the
        // question.
        const QDBusMessage owner = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                                           QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("NameHasOwner"))
                                                << watcherService,
                                            QDBus::Block, askTimeoutMs);
        if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
            m_statusNotifier = hostAnswer(bus.call(hostQuestion(), QDBus::Block, askTimeoutMs));
    }
    followXEmbed();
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

void TrayHost::setXEmbed(bool present)
{
    const bool before = isAvailable();
    m_xembed = present;
    changed(before);
}

bool TrayHost::isAvailable() const
{
    if (!m_kind)
        return m_statusNotifier || m_xembed;
    return *m_kind == Kind::statusNotifier ? m_statusNotifier : m_xembed;
}

void TrayHost::settleKind()
{
    if (m_kind)
        return;
    const bool before = isAvailable();
    m_kind = m_statusNotifier ? Kind::statusNotifier : Kind::xembed;
    changed(before);
}

void TrayHost::followXEmbed()
{
    xcb_connection_t *c = X11Connection::ofQt();
    if (!c)
        return;
    const int screen = displayScreen();
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData());
    // Qt asked for the extension (and agreed its version) when it opened the connection.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, atomCookie, nullptr);
    if (!atom)
        return;
    m_selection = atom->atom;
    std::free(atom);
    const xcb_window_t root = rootWindow(c, screen);
    // The server tells every change of owner, so nothing is asked again; without XFixes (no
    // server of this century) the tray found at start is all that is known.
    if (xfixes && xfixes->present && root != XCB_NONE) {
        m_xfixesEvent = xfixes->first_event;
        QCoreApplication::instance()->installNativeEventFilter(this);
        xcb_xfixes_select_selection_input(c, root, m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // Asked after the events were chosen: a change from here on arrives as an event.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    setXEmbed(owned);
}

bool TrayHost::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_xfixesEvent == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_selection)
        return false;
    // A tray that quits or crashes leaves the selection without owner; a new one takes it.
    setXEmbed(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE);
    // Qt may want the event too.
    return false;
}

void TrayHost::changed(bool before)
{
    if (isAvailable() != before)
        Q_EMIT availableChanged(isAvailable());
}
