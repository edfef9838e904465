#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Takes away the focus that Qt hands to the first text field of a window when it is shown and
// activated, again each time the window is shown after it was closed, unless the user has pressed
// a key or clicked into a text control of that window since it was shown. Switching to another
// window and back leaves the focus alone. Owned by the window it watches.
class NoInitialTextFocus : public QObject {
    Q_OBJECT

public:
    explicit NoInitialTextFocus(QWidget *window);
    ~NoInitialTextFocus() override;

    // Clears the automatic focus now, on the next turn of the event loop and 100 ms later.
    void scheduleClear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearFocusIfNeeded();

    QPointer<QWidget> m_window;
    bool m_engaged = false;
    // From a show until the activation that follows it, where Qt picks the first field.
    bool m_awaitingActivation = false;
};
