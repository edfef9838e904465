#pragma once

#include <QAbstractButton>
#include <QPointer>

class NetworkStatus;
class QFrame;
class StatusLight;

// The toolbar's network light: online or not, with the kind of network as its symbol; a click
// opens the full network report in a popover, as Space or Return do when it has the keyboard.
// Screen readers read it as a button named by the network headline. Showing it starts the network
// monitor.
class NetworkStatusLight : public QAbstractButton {
    Q_OBJECT
public:
    NetworkStatusLight(NetworkStatus *status, qreal diameter, QWidget *parent = nullptr);

    StatusLight *light() const { return m_light; }
    QFrame *popover() const { return m_popover; }
    void openDetails();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    QPointer<NetworkStatus> m_status;
    StatusLight *m_light;
    QPointer<QFrame> m_popover;
};
