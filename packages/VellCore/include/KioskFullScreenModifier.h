#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Kiosk full screen attached to a widget: while on, the top-level window the widget sits in is in
// the mode. It follows the widget from window to window (a move is seen at show and at a change of
// parent, its own or an ancestor's); a window the widget left, or whose widget was deleted, leaves
// the mode 0.3 s later unless the widget is back in it by then. Owned by the widget.
class KioskFullScreenModifier : public QObject {
    Q_OBJECT
public:
    KioskFullScreenModifier(QWidget *widget, bool isOn, std::function<void()> onEscape, const QString &logCategory);
    ~KioskFullScreenModifier() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // The window the widget was last seen in.
    QWidget *window() const;

    static constexpr int leaveDelayMs = 300;

Q_SIGNALS:
    void isOnChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend KioskFullScreenModifier *fullScreenKiosk(QWidget *, bool, bool, std::function<void(bool)>, const QString &);

    void scheduleWindowCheck();
    void checkWindow();
    void watchAncestors();
    void leaveLater(QWidget *window);

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    bool m_on;
    std::function<void()> m_onEscape;
    QString m_logCategory;
    QList<QPointer<QWidget>> m_watched;
    bool m_checkScheduled = false;
};

// The mode follows the flag (setOn); Escape is not watched.
KioskFullScreenModifier *fullScreenKiosk(QWidget *widget, bool isOn, const QString &logCategory);
// The same with a setter standing for a two-way binding: when exitsOnEscape, Escape switches the
// mode off and tells the host through setIsOn(false).
KioskFullScreenModifier *fullScreenKiosk(QWidget *widget, bool isOn, bool exitsOnEscape,
                                         std::function<void(bool)> setIsOn, const QString &logCategory);
