#pragma once

#include <QObject>

#include <optional>

class QWidget;
class QWindow;

// Whether a window has an entry in the desktop's taskbar. On X11 that is the window's
// _NET_WM_STATE_SKIP_TASKBAR state: set straight on the window while it is not mapped (before it is
// first shown, and again each time it is shown, as a window manager may drop the state of a
// withdrawn window), asked of the window manager while it is. Wayland has no such hint, and the
// offscreen platform no taskbar: there the wish is only kept. Main thread only.
class TaskbarEntry : public QObject {
    Q_OBJECT
public:
    // The entry of a window, made on first use; it lives as long as the window.
    static TaskbarEntry *of(QWindow *window);
    // The same for a top-level widget (its native window is created when missing).
    static TaskbarEntry *of(QWidget *widget);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    // True where the window system carries the hint (X11).
    static bool windowSystemHasHint();
    // What the X server holds: whether the window's _NET_WM_STATE lists skip-taskbar. None off
    // X11 or for a window without a native window.
    static std::optional<bool> skipsTaskbar(QWindow *window);

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TaskbarEntry(QWindow *window);
    void apply(bool mapped);

    QWindow *m_window = nullptr;
    bool m_shown = true;
};
