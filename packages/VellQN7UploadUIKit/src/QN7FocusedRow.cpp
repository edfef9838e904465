/*
 * Parks the view's current index in a persistent index at FocusOut and puts it back at FocusIn,
 * from an event filter.
 */
#include "QN7FocusedRow.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>

QN7FocusedRow::QN7FocusedRow(QAbstractItemView *view) : QObject(view), m_view(view)
{
    view->installEventFilter(this);
}

void QN7FocusedRow::keep(QAbstractItemView *view)
{
    // The view is the parent and deletes the filter with itself.
    new QN7FocusedRow(view);
}

bool QN7FocusedRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && m_view->selectionModel()) {
        if (event->type() == QEvent::FocusOut && m_view->currentIndex().isValid()) {
            // Saved before the clearing below; the persistent index follows its row through
            // inserts and turns invalid if the row is removed.
            m_left = m_view->currentIndex();
            // NoUpdate leaves the selection as it is.
            m_view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        } else if (event->type() == QEvent::FocusIn) {
            // Before the view sees the focus: it would otherwise make its first row current.
            if (m_left.isValid() && !m_view->currentIndex().isValid())
                m_view->selectionModel()->setCurrentIndex(m_left, QItemSelectionModel::NoUpdate);
            m_left = QPersistentModelIndex();
        }
    }
    // Returns false, so the view still handles the event.
    return QObject::eventFilter(watched, event);
}
