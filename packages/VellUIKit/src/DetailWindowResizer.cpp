/*
 * Each show of the view queues one pass over its top-level window for a later turn of the event
 * loop. That pass removes the frameless hint, gives plain windows and dialogs their title bar
 * buttons, lifts a fixed size and activates the window.
 */
#include "DetailWindowResizer.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

DetailWindowResizer::DetailWindowResizer(QWidget *view) : QObject(view)
{
    view->installEventFilter(this);
}

bool DetailWindowResizer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // Deferred: the show of the view may come before its window has its final flags.
        QPointer<QWidget> view = static_cast<QWidget *>(watched);
        QTimer::singleShot(0, this, [view] {
            if (view)
                configureHostWindow(view);
        });
    }
    return QObject::eventFilter(watched, event);
}

void DetailWindowResizer::configureHostWindow(QWidget *view)
{
    QWidget *window = view->window();
    if (!window || !window->isVisible())
        return;
    const Qt::WindowFlags before = window->windowFlags();
    Qt::WindowFlags flags = before & ~Qt::FramelessWindowHint;
    // Window types are values under a mask, not separate bits: a popup also contains the Window
    // bit, so only equality keeps it out.
    if ((flags & Qt::WindowType_Mask) == Qt::Window || (flags & Qt::WindowType_Mask) == Qt::Dialog)
        flags |=
            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    // Showing the window again can queue another pass; that one finds the flags settled and stops
    // here.
    if (flags != before) {
        window->setWindowFlags(flags); // hides the window: show it again
        window->show();
    }
    if (window->minimumSize() == window->maximumSize())
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->activateWindow();
}
