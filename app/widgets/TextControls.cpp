/*
 * Shared checks that work on the widget tree: which window an event belongs to, and whether the
 * focus or a click lies in text.
 */
#include "TextControls.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace TextControls {

bool isTextControl(const QWidget *widget)
{
    // The walk ends after the first window it meets, so a dialog parented to a text control is not
    // counted as part of it.
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QLabel *>(w))
            return true;
    }
    return false;
}

QWidget *focusedTextControl(QWidget *window)
{
    QWidget *focus = window ? window->focusWidget() : nullptr;
    return focus && focus != window && isTextControl(focus) ? focus : nullptr;
}

QWidget *widgetOf(QObject *receiver, QWidget *window)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    return widget && window && widget->window() == window ? widget : nullptr;
}

bool clickHitsText(QObject *receiver, QEvent *event, QWidget *window)
{
    QWidget *widget = widgetOf(receiver, window);
    if (!widget)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The position is relative to the receiver: a click at (5, 5) in a child placed at (10, 40)
    // becomes (15, 45) in the window. Empty space has no child there, so hit is null.
    const QPoint inWindow = widget->mapTo(window, mouse->position().toPoint());
    QWidget *hit = window->childAt(inWindow);
    return hit && isTextControl(hit);
}

void resignFocus(QWidget *window)
{
    // The window must not be null here. A changed policy stays changed.
    if (window->focusPolicy() == Qt::NoFocus)
        window->setFocusPolicy(Qt::ClickFocus);
    window->setFocus(Qt::OtherFocusReason);
}

} // namespace TextControls
