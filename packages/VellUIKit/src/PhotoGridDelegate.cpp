/*
 * Forwards Qt's requests to paint and size a cell to the owning grid, which is also its QObject
 * parent; the item's id is passed, not its row.
 */
#include "PhotoGridDelegate.h"

#include "PhotoGrid.h"
#include "PhotoGridModel.h"

#include <QPainter>

PhotoGridDelegate::PhotoGridDelegate(PhotoGrid *grid) : QAbstractItemDelegate(grid), m_grid(grid) {}

void PhotoGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    m_grid->paintCell(*painter, option.rect, index.data(PhotoGridModel::IdRole).toString());
}

QSize PhotoGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_grid->gridSize();
}
