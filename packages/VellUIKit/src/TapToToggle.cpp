/*
 * Makes a whole row a click target for an on/off value: an event filter on the row takes a left
 * press and, on a release inside the row, sets the opposite of the value read at that moment. The
 * filter is a child of the row and is deleted with it.
 */
#include "TapToToggle.h"

#include <QMouseEvent>
#include <QWidget>

TapToToggle::TapToToggle(QWidget *row, Get get, Set set)
    : QObject(row)
    , m_row(row)
    , m_get(std::move(get))
    , m_set(std::move(set))
{
}

TapToToggle *TapToToggle::install(QWidget *row, Get get, Set set)
{
    auto *filter = new TapToToggle(row, std::move(get), std::move(set));
    QSizePolicy policy = row->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    row->setSizePolicy(policy);
    row->installEventFilter(filter);
    return filter;
}

bool TapToToggle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_row)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_pressed = e->button() == Qt::LeftButton;
        // Returning true keeps a left press from the row's own handling; other buttons pass
        // through.
        return m_pressed;
    }
    case QEvent::MouseButtonDblClick:
        // The second click of a quick pair is a click of its own.
        m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        return m_pressed;
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !m_pressed)
            return false;
        m_pressed = false;
        // A release outside the row cancels the click: it is consumed, but nothing is set.
        if (m_row->rect().contains(e->position().toPoint()))
            m_set(!m_get());
        return true;
    }
    default:
        return false;
    }
}
