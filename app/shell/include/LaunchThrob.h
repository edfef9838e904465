#pragma once

#include <QObject>

// The launch pulse the tray icon follows: on from 0.6 s to 3.4 s after pulse(). A second pulse
// schedules its own pair of changes; the flag follows the latest. Main thread only.
class LaunchThrob : public QObject {
    Q_OBJECT
public:
    static LaunchThrob &shared();
    explicit LaunchThrob(QObject *parent = nullptr) : QObject(parent) {}

    bool isActive() const { return m_active; }
    void setActive(bool on);
    void pulse();

Q_SIGNALS:
    void activeChanged(bool active);

private:
    bool m_active = false;
};
