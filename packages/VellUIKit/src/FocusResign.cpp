#include "FocusResign.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

FocusResignLayer::FocusResignLayer(QWidget *widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

bool FocusResignLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A child that took the click has accepted it before it got here; what arrives is a
        // click on the background.
        auto *widget = static_cast<QWidget *>(watched);
        if (QWidget *focused = widget->window()->focusWidget())
            focused->clearFocus();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget *resignFocusOnTap(QWidget *widget)
{
    new FocusResignLayer(widget);
    return widget;
}

void resignFirstResponder()
{
    QWidget *window = QApplication::activeWindow();
    QWidget *focused = window ? window->focusWidget() : QApplication::focusWidget();
    if (focused)
        focused->clearFocus();
}
