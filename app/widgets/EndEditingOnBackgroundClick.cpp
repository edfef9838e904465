/*
 * One filter on the application object sees every event, narrows it to a single window through
 * TextControls, and hands the focus to that window when editing should end.
 */
#include "EndEditingOnBackgroundClick.h"

#include "TextControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

EndEditingOnBackgroundClick::EndEditingOnBackgroundClick(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

EndEditingOnBackgroundClick::~EndEditingOnBackgroundClick()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EndEditingOnBackgroundClick::eventFilter(QObject *watched, QEvent *event)
{
    // Receivers that are not widgets come through here too; widgetOf turns them away along with
    // widgets of other windows.
    if (!m_window || !TextControls::widgetOf(watched, m_window))
        return false;
    if (event->type() == QEvent::KeyPress) {
        // A modal dialog over the window gets its own keys, so nothing here can be one of them.
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape || !TextControls::focusedTextControl(m_window))
            return false;
        TextControls::resignFocus(m_window);
        return true;
    }
    // The type test must stay first, because the cast holds only for mouse events.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        TextControls::focusedTextControl(m_window) && !TextControls::clickHitsText(watched, event, m_window))
        TextControls::resignFocus(m_window);
    return false;
}
