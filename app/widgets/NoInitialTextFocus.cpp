/*
 * Clears text focus in several attempts after a show and again after the first activation that
 * follows it. The event filter starts those attempts and also watches keys and clicks, which set
 * m_engaged and so stop attempts still pending. Each show resets that flag.
 */
#include "NoInitialTextFocus.h"

#include "TextControls.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

NoInitialTextFocus::NoInitialTextFocus(QWidget *window) : QObject(window), m_window(window)
{
    // Key presses and clicks go to the window's children, so the filter sits on the application
    // and looks only at events of its own window.
    qApp->installEventFilter(this);
    if (window->isVisible())
        scheduleClear();
}

NoInitialTextFocus::~NoInitialTextFocus()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void NoInitialTextFocus::scheduleClear()
{
    clearFocusIfNeeded();
    // Qt may place the focus after the event that led here, so one clear is not enough. With this
    // as the timer context, pending attempts are dropped when the object is destroyed.
    QTimer::singleShot(0, this, [this] {
        clearFocusIfNeeded();
        QTimer::singleShot(100, this, &NoInitialTextFocus::clearFocusIfNeeded);
    });
}

void NoInitialTextFocus::clearFocusIfNeeded()
{
    if (!m_window || m_engaged || !TextControls::focusedTextControl(m_window))
        return;
    TextControls::resignFocus(m_window);
}

bool NoInitialTextFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window)
        return false;
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Both flags are set before scheduleClear, whose first attempt runs at once: a
            // leftover m_engaged from the previous showing would make it return early.
            m_engaged = false;
            m_awaitingActivation = true;
            scheduleClear();
            break;
        case QEvent::WindowActivate:
            if (m_awaitingActivation) {
                // Used up by one activation, so returning from another window starts no new
                // clears.
                m_awaitingActivation = false;
                scheduleClear();
            }
            break;
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (TextControls::widgetOf(watched, m_window))
            m_engaged = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            TextControls::clickHitsText(watched, event, m_window))
            m_engaged = true;
        break;
    default:
        break;
    }
    return false;
}
