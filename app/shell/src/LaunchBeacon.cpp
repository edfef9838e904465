#include "LaunchBeacon.h"

#include "DesktopNotification.h"
#include "LaunchAnnouncement.h"
#include "LaunchBubble.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int edgeMargin = 8;
constexpr int itemGap = 2;
} // namespace

std::optional<QRect> LaunchBeacon::statusItemFrame(const QRect &itemGeometry, const QList<Screen> &screens)
{
    if (itemGeometry.isEmpty())
        return std::nullopt;
    for (const Screen &screen : screens) {
        if (screen.geometry.contains(itemGeometry.center())) {
            if (itemGeometry.left() > 0)
                return itemGeometry;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

LaunchBeacon::Placement LaunchBeacon::place(const QRect &item, const QList<Screen> &screens)
{
    const int width = LaunchBubble::panelWidth;
    const int height = LaunchBubble::panelHeight;
    const qreal midX = item.x() + item.width() / 2.0;
    int x = qRound(midX - width / 2.0);
    int y = item.y() + item.height() + itemGap;
    bool arrowUp = true;
    for (const Screen &screen : screens) {
        if (!screen.geometry.intersects(item))
            continue;
        const QRect &area = screen.available;
        const int right = area.x() + area.width();
        if (x <= area.left() + edgeMargin)
            x = area.left() + edgeMargin;
        if (x > right - width - edgeMargin)
            x = right - width - edgeMargin;
        // A panel along the bottom edge: the bubble stands above its item.
        if (y + height > area.y() + area.height()) {
            y = item.y() - itemGap - height;
            arrowUp = false;
        }
        break;
    }
    return {QRect(x, y, width, height), midX - x, arrowUp};
}

QList<LaunchBeacon::Screen> LaunchBeacon::currentScreens()
{
    QList<Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    return screens;
}

bool LaunchBeacon::positionCanCome()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    // Qt's tray speaks StatusNotifierItem when a watcher runs and reports a host, exactly as
    // asked here; otherwise it embeds its icon in an X11 tray, which has a place on screen.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher).value())
        return true;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A hung watcher must not hold up the launch for D-Bus's default 25 s.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return true;
    return !qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

LaunchBeacon::LaunchBeacon(QN7UploadStation *station, std::function<FolderCounts()> counts,
                           std::function<QRect()> itemGeometry, QObject *parent)
    : QObject(parent)
    , m_station(station)
    , m_counts(std::move(counts))
    , m_itemGeometry(std::move(itemGeometry))
{
}

LaunchBeacon::~LaunchBeacon()
{
    for (const QPointer<LaunchBubble> &bubble : std::as_const(m_windows))
        delete bubble.data();
}

void LaunchBeacon::show(int attempt)
{
    if (attempt == 0 && !positionCanCome()) {
        notify();
        return;
    }
    const std::optional<QRect> item = statusItemFrame(m_itemGeometry ? m_itemGeometry() : QRect(), currentScreens());
    if (item) {
        showAt(*item);
        return;
    }
    if (attempt <= lastAttempt) {
        QTimer::singleShot(retryMs, this, [this, attempt] { show(attempt + 1); });
        return;
    }
    // The tray never told where its item is: the user still learns that the uploader runs.
    notify();
}

QList<LaunchBubble *> LaunchBeacon::windows() const
{
    QList<LaunchBubble *> shown;
    for (const QPointer<LaunchBubble> &bubble : m_windows) {
        if (bubble)
            shown.append(bubble.data());
    }
    return shown;
}

void LaunchBeacon::refresh()
{
    for (LaunchBubble *bubble : windows())
        bubble->refresh();
    updateNotification();
}

void LaunchBeacon::showAt(const QRect &item)
{
    const Placement placement = place(item, currentScreens());
    auto *bubble = new LaunchBubble(placement.arrowX, placement.arrowUp, m_station, m_counts);
    bubble->move(placement.panel.topLeft());
    const bool still = ReduceMotion::enabled();
    bubble->setWindowOpacity(still ? 1.0 : 0.0);
    bubble->show();
    m_windows.append(bubble);
    if (!still) {
        auto *fade = new QPropertyAnimation(bubble, "windowOpacity", bubble);
        fade->setDuration(fadeInMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QTimer::singleShot(shownMs, Qt::PreciseTimer, bubble, [this, bubble] { fadeOut(bubble); });
    Q_EMIT bubbleShown();
}

void LaunchBeacon::fadeOut(LaunchBubble *bubble)
{
    if (ReduceMotion::enabled()) {
        dismiss(bubble);
        return;
    }
    auto *fade = new QPropertyAnimation(bubble, "windowOpacity", bubble);
    fade->setDuration(fadeOutMs);
    fade->setStartValue(bubble->windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this, bubble] { dismiss(bubble); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void LaunchBeacon::dismiss(LaunchBubble *bubble)
{
    m_windows.removeAll(QPointer<LaunchBubble>(bubble));
    bubble->hide();
    bubble->deleteLater();
    Q_EMIT bubbleDismissed();
}

void LaunchBeacon::notify()
{
    if (!m_station || m_notificationWaits)
        return;
    QN7UploadQueue *queue = m_station->queue();
    if (queue->hasListed()) {
        sendNotification();
        return;
    }
    // At launch the first listing is still on its worker: counted now, the notification would
    // say "0 waiting" while files wait. It goes out when the listing is in, or after a while
    // all the same.
    m_notificationWaits = true;
    const auto go = [this] {
        if (!m_notificationWaits)
            return;
        m_notificationWaits = false;
        sendNotification();
    };
    connect(queue, &QN7UploadQueue::listed, this, go, Qt::SingleShotConnection);
    QTimer::singleShot(listingWaitMs, this, go);
}

DesktopNotification::Request LaunchBeacon::notification() const
{
    return LaunchAnnouncement::bubbleNotification(*m_station, m_counts ? m_counts() : FolderCounts());
}

void LaunchBeacon::sendNotification()
{
    if (!m_station)
        return;
    m_notified = notification();
    m_notificationShows.setRemainingTime(m_notified.timeoutMs);
    // Its lines follow the station while it shows, as the bubble's do.
    connect(m_station, &QN7UploadStation::wantsRunningChanged, this, &LaunchBeacon::updateNotification,
            Qt::UniqueConnection);
    // Done today comes with the station's counts.
    connect(m_station, &QN7UploadStation::countsChanged, this, &LaunchBeacon::updateNotification, Qt::UniqueConnection);
    QDBusConnection::sessionBus().connect(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));
    QPointer<LaunchBeacon> self(this);
    DesktopNotification::send(m_notified, [self](std::optional<uint> id) {
        if (!self)
            return;
        self->m_notificationId = id;
        // What changed while the server had not yet answered.
        self->updateNotification();
    });
    Q_EMIT notified();
}

void LaunchBeacon::updateNotification()
{
    // Only while it shows: a replacement for one that is gone would pop up as a new one.
    if (!m_station || !m_notificationId || m_notificationShows.hasExpired())
        return;
    DesktopNotification::Request next = notification();
    if (next.summary == m_notified.summary && next.body == m_notified.body)
        return;
    m_notified = next;
    next.replacesId = *m_notificationId;
    // The time it shows is what is left of the first one's: a busy queue must not keep it up.
    next.timeoutMs = int(std::max<qint64>(1, m_notificationShows.remainingTime()));
    QPointer<LaunchBeacon> self(this);
    DesktopNotification::send(next, [self](std::optional<uint> id) {
        if (self && id)
            self->m_notificationId = id;
    });
    Q_EMIT notificationReplaced();
}

void LaunchBeacon::notificationClosed(uint id, uint)
{
    if (m_notificationId == id)
        m_notificationId.reset();
}
