/*
 * Tells whether a visible window has been left alone by its user since this object was made. A
 * filter on the whole application looks at presses, keys, wheel, touch and closes from the window
 * system; the first one in the window or its dialogs sets m_touched for good and takes the filter
 * out. Events are passed on in all cases.
 */
#include "UntouchedWindow.h"

#include <QCoreApplication>
#include <QEvent>

UntouchedWindow::UntouchedWindow(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool UntouchedWindow::isUntouched() const
{
    return !m_touched && m_window && m_window->isVisible();
}

bool UntouchedWindow::belongsToWindow(const QObject *object) const
{
    // The filter also sees objects that are no widgets, such as a QWindow; the cast gives null and
    // they count as outside.
    const auto *widget = qobject_cast<const QWidget *>(object);
    // A dialog opened from the window counts as the window.
    for (const QWidget *top = widget ? widget->window() : nullptr; top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
        if (top == m_window)
            return true;
    }
    return false;
}

bool UntouchedWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    case QEvent::Close:
        // The program's own closing is not a person's.
        if (!event->spontaneous())
            return false;
        break;
    default:
        return false;
    }
    if (!m_touched && m_window && belongsToWindow(watched)) {
        m_touched = true;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    return false;
}
