#pragma once

#include "DesktopNotification.h"
#include "UploaderModel.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class LaunchBubble;
class QN7UploadStation;

// Shows the launch bubble near the tray icon for a few seconds. The item's place on screen comes
// only from a tray that embeds its icons on X11; where none can come (a StatusNotifierItem host,
// Wayland) or none came within the retries, the bubble's lines go out as one desktop
// notification instead: once the station's first listing is in (so the waiting count is real),
// and replaced in place while it shows whenever its lines change, as the bubble follows them.
// Main thread only.
class LaunchBeacon : public QObject {
    Q_OBJECT
public:
    struct Screen {
        QRect geometry;
        QRect available;
        bool operator==(const Screen &) const = default;
    };
    struct Placement {
        QRect panel;
        qreal arrowX = 0; // from the panel's left edge
        bool arrowUp = true;
        bool operator==(const Placement &) const = default;
    };

    static constexpr int retryMs = 200;
    static constexpr int lastAttempt = 24;
    static constexpr int fadeInMs = 350;
    static constexpr int shownMs = 3600;
    static constexpr int fadeOutMs = 600;
    // The longest the notification waits for the station's first listing.
    static constexpr int listingWaitMs = 5000;

    // The item's frame when it can be trusted: a real rectangle whose centre lies on a screen and
    // whose left edge is right of 0; none otherwise.
    static std::optional<QRect> statusItemFrame(const QRect &itemGeometry, const QList<Screen> &screens);
    // The panel centred under the item, kept 8 pixels inside the visible area of the first screen
    // the item touches, its top 2 pixels below the item; above the item instead when it would
    // run past that area's bottom (a panel at the bottom of the screen).
    static Placement place(const QRect &item, const QList<Screen> &screens);
    static QList<Screen> currentScreens();
    // False where no tray item position can come: a StatusNotifierItem host on the session bus,
    // or Wayland.
    static bool positionCanCome();

    // counts gives what the tray counts in the upload folders; itemGeometry the tray item's
    // screen rectangle (empty while unknown).
    LaunchBeacon(QN7UploadStation *station, std::function<FolderCounts()> counts, std::function<QRect()> itemGeometry,
                 QObject *parent = nullptr);
    ~LaunchBeacon() override;

    // The first call passes attempt 0; without a position it tries again every 0.2 s up to
    // attempt 24, then sends the notification.
    void show(int attempt = 0);
    // The panels shown and not yet faded out.
    QList<LaunchBubble *> windows() const;

public Q_SLOTS:
    // The counts moved: shown panels repaint, a notification still shown is replaced.
    void refresh();

Q_SIGNALS:
    void bubbleShown();
    void bubbleDismissed();
    // The lines went out as a notification instead.
    void notified();
    // The notification, still shown, was replaced by one with the lines of now.
    void notificationReplaced();

private Q_SLOTS:
    void notificationClosed(uint id, uint reason);

private:
    void showAt(const QRect &item);
    void fadeOut(LaunchBubble *bubble);
    void dismiss(LaunchBubble *bubble);
    void notify();
    void sendNotification();
    void updateNotification();
    DesktopNotification::Request notification() const;

    QPointer<QN7UploadStation> m_station;
    std::function<FolderCounts()> m_counts;
    std::function<QRect()> m_itemGeometry;
    QList<QPointer<LaunchBubble>> m_windows;
    // The launch notification: waiting for the first listing, then what it said, the server's
    // id for it and until when it shows (monotonic).
    bool m_notificationWaits = false;
    DesktopNotification::Request m_notified;
    std::optional<uint> m_notificationId;
    QDeadlineTimer m_notificationShows;
};
