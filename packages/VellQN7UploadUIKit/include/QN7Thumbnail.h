#pragma once

#include "QN7Thumbnails.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRectF>

#include <functional>

class QAbstractItemView;
class QPainter;
class QPalette;
class QTimer;

// A list row's square picture, for delegates. paint draws the picture filling the square (radius
// 5), or, without one, the placeholder: a faint rounded square with the fallback symbol.
//
// A view keeps one QN7Thumbnail: image() hands a row its picture once loaded and asks for the
// load when none runs; a row that left the viewport (or whose row now shows another file) has its
// load dropped and its picture forgotten within a sweep interval, even while a scroll goes on,
// so a view holds pictures of its visible rows only (the process-wide cache keeps the rest).
//
// A load starts only once its row has stayed in view for the settle time: while a burst of
// uploads moves every row of the list through the viewport in a frame or two, or a fast scroll
// passes them, rows that are gone again are never decoded.
class QN7Thumbnail : public QObject {
    Q_OBJECT

public:
    static constexpr int kSettleMs = 120;

    // settleMs 0 starts each load as soon as its row asks.
    explicit QN7Thumbnail(QAbstractItemView *view, int settleMs = kSettleMs);
    ~QN7Thumbnail() override;

    // The picture of path for the row at index (rowKey names that row), or a null image while
    // none is loaded.
    QImage image(const QModelIndex &index, const QString &rowKey, const QString &path, qreal side, qreal scale);
    // Drops the loads and pictures of rows no longer in the viewport.
    void sweep();
    // Loads waiting to start or to finish.
    int loadsPending() const;
    // Loads asked for from the decoding threads so far.
    int loadsStarted() const { return m_loadsStarted; }
    int picturesHeld() const { return int(m_slots.size()); }
    // How a row whose picture arrived is repainted (by default, its rectangle at once); a list
    // that repaints once a frame collects them.
    void setRepaint(std::function<void(const QPersistentModelIndex &)> repaint) { m_repaint = std::move(repaint); }
    // Where the row named rowKey is now, for a view whose rows are removed and inserted again
    // elsewhere (a row changing group): the sweep keeps the picture of such a row while it is in
    // view, instead of dropping it with its old index. None: a row's index is all there is.
    void setLocate(std::function<QModelIndex(const QString &rowKey)> locate) { m_locate = std::move(locate); }

    static void paint(QPainter *painter, const QRectF &square, const QImage &image, const QString &fallbackIcon,
                      const QPalette &palette);

private:
    struct Slot {
        QPersistentModelIndex index;
        QString path;
        int pixels = 0;
        qreal side = 0;
        qreal scale = 1;
        QImage image;
        bool loaded = false;
        bool started = false;
        qint64 wantedMs = 0; // monotonic
        QN7ThumbnailTicket ticket;
    };
    void sweepSoon();
    void startLoad(const QString &rowKey, Slot &slot);
    void startSettled();

    QPointer<QAbstractItemView> m_view;
    QHash<QString, Slot> m_slots;
    QTimer *m_sweepTimer;
    QTimer *m_settleTimer;
    const int m_settleMs;
    int m_loadsStarted = 0;
    std::function<void(const QPersistentModelIndex &)> m_repaint;
    std::function<QModelIndex(const QString &)> m_locate;
};
