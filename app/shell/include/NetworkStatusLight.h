#pragma once

#include <QPointer>
#include <QWidget>

class NetworkStatus;
class QFrame;
class StatusLight;

// The toolbar's network light: online or not, with the kind of network as its symbol; a click
// opens the full network report in a popover. Showing it starts the network monitor.
class NetworkStatusLight : public QWidget {
    Q_OBJECT
public:
    NetworkStatusLight(NetworkStatus *status, qreal diameter, QWidget *parent = nullptr);

    StatusLight *light() const { return m_light; }
    QFrame *popover() const { return m_popover; }
    void openDetails();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    QPointer<NetworkStatus> m_status;
    StatusLight *m_light;
    QPointer<QFrame> m_popover;
};
