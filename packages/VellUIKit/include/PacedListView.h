#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

// A list view that lays its rows out at most once a frame. QListView lays out every row again
// (asking the delegate for each row's size) after any insert or remove, at the next turn of the
// event loop: with a long list and rows that come and go many times a second, that was most of a
// shown window's cost. Here a layout that comes sooner than one frame after the last one waits
// for the frame. Painting, hit tests (indexAt, clicks, menus, tooltips) and scrollTo lay out
// first, so nothing is drawn or found at a stale place; code that reads rows' rectangles
// between (visualRect) calls flushLayout() first, or reads no rectangle for a row whose layout
// is held (QListView's own updates of single rows then skip it: the layout repaints all).
class PacedListView : public QListView {
    Q_OBJECT
public:
    explicit PacedListView(QWidget *parent = nullptr);

    void doItemsLayout() override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // Layouts done and held back so far (for tests and benchmarks).
    int layouts() const { return m_layouts; }
    int heldBack() const { return m_heldBack; }
    bool isLayoutHeld() const { return m_held; }
    // Lays out now when a layout is held back or posted.
    void flushLayout() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutNow();
    void release();

    QElapsedTimer m_sinceLayout;
    QTimer m_due;
    bool m_held = false;
    bool m_forcing = false;
    int m_layouts = 0;
    int m_heldBack = 0;
};
