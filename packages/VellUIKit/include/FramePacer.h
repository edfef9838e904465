#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Paints a window at most at a frame rate. Every change of a list row, a count or a light asks
// for a repaint of its window, and Qt paints the window at the next turn of the event loop: with
// hundreds of changes a second, the window was painted hundreds of times a second, though no one
// sees more than a few dozen frames. The pacer holds back a window's repaint request that comes
// sooner than one frame after the last paint and lets it through when the frame is due; what
// changed meanwhile is painted together in that one frame. Within a short time after a key,
// mouse or wheel event the frame is halved, so scrolling and typing stay smooth.
class FramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMs = 33;
    static constexpr int inputFrameMs = 16;
    // How long after an input event the shorter frame holds.
    static constexpr int inputWindowMs = 300;

    // Paces `window` (a top-level widget); the pacer lives as long as the window.
    static FramePacer *install(QWidget *window);

    // Repaints held back so far (for tests and benchmarks).
    int heldBack() const { return m_heldBack; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FramePacer(QWidget *window);
    void release();

    QPointer<QWidget> m_window;
    QElapsedTimer m_sincePaint;
    QElapsedTimer m_sinceInput;
    QTimer m_due;
    bool m_releasing = false;
    int m_heldBack = 0;
};
