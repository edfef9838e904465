#include "PacedListView.h"

#include "FramePacer.h"
#include "SteadyScrollBar.h"

#include <QEvent>

PacedListView::PacedListView(QWidget *parent) : QListView(parent)
{
    // The range changes with every row that comes or goes while uploads run.
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &PacedListView::release);
}

void PacedListView::doItemsLayout()
{
    // The first layout, and any after a frame's pause, go at once.
    if (m_forcing || !m_sinceLayout.isValid() || m_sinceLayout.elapsed() >= FramePacer::frameMs || !isVisible()) {
        layoutNow();
        return;
    }
    if (!m_held)
        ++m_heldBack;
    m_held = true;
    if (!m_due.isActive())
        m_due.start(int(FramePacer::frameMs - m_sinceLayout.elapsed()));
}

void PacedListView::layoutNow()
{
    m_due.stop();
    m_held = false;
    m_sinceLayout.start();
    ++m_layouts;
    QListView::doItemsLayout();
}

void PacedListView::release()
{
    if (!m_held)
        return;
    if (isVisible()) {
        layoutNow();
        return;
    }
    // Hidden: the view lays out when it is next shown or asked, as any list view does.
    m_held = false;
    scheduleDelayedItemsLayout();
}

void PacedListView::flushLayout() const
{
    auto *self = const_cast<PacedListView *>(this);
    // A posted layout runs now, and so does a held one.
    self->m_forcing = true;
    self->executeDelayedItemsLayout();
    self->m_forcing = false;
    if (m_held)
        self->layoutNow();
}

QModelIndex PacedListView::indexAt(const QPoint &point) const
{
    flushLayout();
    return QListView::indexAt(point);
}

void PacedListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    flushLayout();
    QListView::scrollTo(index, hint);
}

void PacedListView::paintEvent(QPaintEvent *event)
{
    flushLayout();
    QListView::paintEvent(event);
}

bool PacedListView::viewportEvent(QEvent *event)
{
    // Hit tests and tooltips of the viewport see the rows where they are drawn.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::Wheel:
        flushLayout();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}
