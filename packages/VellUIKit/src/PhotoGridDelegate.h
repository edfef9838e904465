#pragma once

#include <QAbstractItemDelegate>

class PhotoGrid;

// Paints each grid cell through the grid's own drawing, so the callbacks are asked at paint time.
class PhotoGridDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit PhotoGridDelegate(PhotoGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    PhotoGrid *m_grid;
};
