/*
 * An event filter on the target widget sees key presses before the widget does and turns Left,
 * Right and Escape into callbacks. Returning true consumes the press; returning false lets the
 * target handle it as usual.
 */
#include "ArrowKeyNavigationModifier.h"

#include <QKeyEvent>
#include <QWidget>

ArrowKeyNavigationModifier::ArrowKeyNavigationModifier(QWidget *target, std::function<void()> onPrevious,
                                                       std::function<void()> onNext, std::function<void()> onDismiss)
    : QObject(target)
    , m_onPrevious(std::move(onPrevious))
    , m_onNext(std::move(onNext))
    , m_onDismiss(std::move(onDismiss))
{
    // Key presses go to the widget with focus, so the target must accept focus for the filter to
    // see them.
    target->setFocusPolicy(Qt::StrongFocus);
    target->installEventFilter(this);
}

bool ArrowKeyNavigationModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // A chord such as Ctrl+Left stays with the target. The keypad modifier is not in the mask, so
    // keypad arrows still page.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
        if (!m_canGoPrevious)
            return false;
        m_onPrevious();
        return true;
    case Qt::Key_Right:
        if (!m_canGoNext)
            return false;
        m_onNext();
        return true;
    case Qt::Key_Escape:
        m_onDismiss();
        return true;
    default:
        return false;
    }
}
