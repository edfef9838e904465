#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A stand-in notification server on the session bus (org.freedesktop.Notifications), for tests
// that run on a private bus: it records every Notify call and answers with rising ids.
class TestNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // capabilities: what GetCapabilities answers ("body-markup" makes clients escape).
    explicit TestNotificationServer(const QStringList &capabilities = {QStringLiteral("body")},
                                    QObject *parent = nullptr);
    ~TestNotificationServer() override;
    bool isRegistered() const { return m_registered; }
    QList<Notification> notifications() const { return m_notifications; }
    bool waitForNotifications(int n, int timeoutMs = 10000);

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    QStringList m_capabilities;
    bool m_registered = false;
    QList<Notification> m_notifications;
};
