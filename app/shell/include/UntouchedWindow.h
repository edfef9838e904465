#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Whether a person has used a window since the program showed it on its own: a key, a mouse
// button, the wheel or a touch on the window or on a dialog above it, or its close button. Main
// thread only.
class UntouchedWindow : public QObject {
    Q_OBJECT
public:
    explicit UntouchedWindow(QWidget *window, QObject *parent = nullptr);

    // The window is still open and shown, and nobody has used it.
    bool isUntouched() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToWindow(const QObject *object) const;

    QPointer<QWidget> m_window;
    bool m_touched = false;
};
