/*
 * Scrolls an item view straight from the navigation keys without touching its selection, and tells
 * the caller whether the key was used.
 */
#include "QN7ListKeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScrollBar>

bool QN7ListKeys::scroll(QAbstractItemView *view, const QKeyEvent *event)
{
    // Control and the keypad flag pass, so Ctrl+Home acts as Home; with Shift, Alt or Meta the key
    // is left to the caller.
    if (event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))
        return false;
    QScrollBar *bar = view->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        view->scrollToTop();
        return true;
    case Qt::Key_End:
        view->scrollToBottom();
        return true;
    case Qt::Key_Up:
        // The bar applies its own step and stops at its range, so a key pressed at the end of the
        // list still counts as used.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
    default:
        return false;
    }
}
