#pragma once

#include "UploaderModel.h"

#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class LaunchThrob;
class MenuCountSnapshot;
class NetworkStatus;
class QN7UploadStation;

// The tray icon: a cloud that tells idle, sending (an arrow rising through it), paused, without
// internet or unable to read forUpload, pulsing after launch when asked, with the waiting count
// drawn in as a badge
// (a tray item has no text beside its icon). Each image is rendered once per size; the icon is
// handed to the tray host only when the chosen image or the badge changes, since the host
// redraws on every change. A left click brings the window forward.
class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    enum class Kind { idle, paused, offline, sending, runningPulse, pausedPulse, unreadable };
    // Which picture shows. A pulse's ten beats are five filled then five outlined clouds, so its
    // frame is 0 (filled) or 1 (outlined); a sending frame is 0…7.
    struct Image {
        Kind kind = Kind::idle;
        int frame = 0;
        bool operator==(const Image &) const = default;
    };
    struct State {
        bool offline = false;
        bool running = false;
        bool sending = false;
        bool pulsing = false;
        bool reduceMotion = false;
        int frame = 0;           // sending steps since sending began
        int beat = 0;            // pulse steps since the pulse began
        bool unreadable = false; // forUpload cannot be read
    };

    static constexpr int sendingFrameCount = 8;
    static constexpr int sendingStepMs = 220;
    static constexpr int pulseStepMs = 70;

    // The launch pulse first (it lasts a moment); then forUpload that cannot be read, which
    // nothing but the person at this machine can mend, stops every upload and takes the badge
    // away, so it wins over no internet and paused; then no internet, paused, sending, idle.
    static Image choose(const State &state);
    static QString accessibilityLabel(const State &state);
    // Digits below 100, else "99+"; empty at 0.
    static QString badgeText(int waiting, const QLocale &locale = QLocale());
    // The files waiting, failed ones apart as the window's light counts them; none while the
    // folder cannot be read.
    static QString badgeText(const FolderCounts &counts, const QLocale &locale = QLocale());
    // The label, then the menu's count line unless nothing is in the folder.
    static QString toolTipText(const QString &label, const FolderCounts &counts, const QLocale &locale = QLocale());
    static QString toolTipText(const QString &label, int waiting, const QLocale &locale = QLocale());
    // The picture at side × side logical pixels with the badge drawn in (none for empty text).
    static QImage render(const Image &image, int side, const QString &badge = QString(), qreal devicePixelRatio = 1.0);

    TrayIcon(QN7UploadStation *station, NetworkStatus *network, LaunchThrob *throb, MenuCountSnapshot *snapshot,
             std::function<void()> bringForward, QObject *parent = nullptr);

    State state() const;
    Image currentImage() const { return m_image; }
    QString currentBadge() const { return m_badge; }
    // How often the icon was handed to the tray host.
    int iconChanges() const { return m_iconChanges; }

Q_SIGNALS:
    // The icon was handed to the tray host; currentImage() and currentBadge() tell what it shows.
    void iconChanged();

private:
    void update();
    void followSending();
    void followPulse();

    QPointer<QN7UploadStation> m_station;
    QPointer<NetworkStatus> m_network;
    QPointer<LaunchThrob> m_throb;
    QPointer<MenuCountSnapshot> m_snapshot;
    QTimer m_sendingTimer;
    QTimer m_pulseTimer;
    int m_frame = 0;
    int m_beat = 0;
    bool m_wasSending = false;
    bool m_hasIcon = false;
    Image m_image;
    QString m_badge;
    int m_iconChanges = 0;
};
