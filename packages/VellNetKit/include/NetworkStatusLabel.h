#pragma once

#include <QPointer>
#include <QWidget>

class LocalNetworkInfo;
class QLabel;

// One line naming the local network: the kind's symbol and LocalNetworkInfo::networkLabel, in
// the widget's font. The whole rectangle is one click target. Every showing refreshes the
// information once, and so does a click: Linux guards the Wi-Fi name with no location
// permission, so a click never has settings to open.
class NetworkStatusLabel : public QWidget {
    Q_OBJECT
public:
    // net stays the caller's; LocalNetworkInfo::shared() when none is given.
    explicit NetworkStatusLabel(LocalNetworkInfo *net = nullptr, QWidget *parent = nullptr);

    QString text() const;
    QString symbolName() const;

    void handleTap();
    // Would open the desktop's location privacy settings. Linux has none for the Wi-Fi name
    // (the permission always counts as granted), so this does nothing.
    static void openLocationSettings() {}

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();

    QPointer<LocalNetworkInfo> m_net;
    QLabel *m_symbol;
    QLabel *m_text;
    bool m_pressed = false;
};
