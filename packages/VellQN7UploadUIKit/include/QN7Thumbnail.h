#pragma once

#include "QN7Thumbnails.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRectF>

class QAbstractItemView;
class QPainter;
class QPalette;
class QTimer;

// A list row's square picture, for delegates. paint draws the picture filling the square (radius
// 5), or, without one, the placeholder: a faint rounded square with the fallback symbol.
//
// A view keeps one QN7Thumbnail: image() hands a row its picture once loaded and starts the load
// when none runs; a row that left the viewport (or whose row now shows another file) has its
// load dropped and its picture forgotten within a sweep interval, even while a scroll goes on,
// so a view holds pictures of its visible rows only (the process-wide cache keeps the rest).
class QN7Thumbnail : public QObject {
    Q_OBJECT

public:
    explicit QN7Thumbnail(QAbstractItemView *view);
    ~QN7Thumbnail() override;

    // The picture of path for the row at index (rowKey names that row), or a null image while
    // none is loaded.
    QImage image(const QModelIndex &index, const QString &rowKey, const QString &path, qreal side, qreal scale);
    // Drops the loads and pictures of rows no longer in the viewport.
    void sweep();
    int loadsPending() const;
    int picturesHeld() const { return int(m_slots.size()); }

    static void paint(QPainter *painter, const QRectF &square, const QImage &image, const QString &fallbackIcon,
                      const QPalette &palette);

private:
    struct Slot {
        QPersistentModelIndex index;
        QString path;
        int pixels = 0;
        QImage image;
        bool loaded = false;
        QN7ThumbnailTicket ticket;
    };
    void sweepSoon();

    QPointer<QAbstractItemView> m_view;
    QHash<QString, Slot> m_slots;
    QTimer *m_sweepTimer;
};
