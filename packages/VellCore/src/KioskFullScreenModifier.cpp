/*
 * Keeps the window around a widget in or out of kiosk full screen, and follows the widget into
 * another window. An event filter on the widget and its ancestors schedules checkWindow(), which
 * compares m_window, the window last handled, with the present one; setOn() applies a changed
 * switch to that same window. KioskWindowController does the actual entering and leaving.
 */
#include "KioskFullScreenModifier.h"

#include "KioskWindowController.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

KioskFullScreenModifier::KioskFullScreenModifier(QWidget *widget, bool isOn, std::function<void()> onEscape,
                                                 const QString &logCategory)
    : QObject(widget)
    , m_widget(widget)
    , m_on(isOn)
    , m_onEscape(std::move(onEscape))
    , m_logCategory(logCategory)
{
    watchAncestors();
    // Has to stay deferred: fullScreenKiosk() sets m_onEscape after construction, and enter() must
    // be given it.
    scheduleWindowCheck();
}

KioskFullScreenModifier::~KioskFullScreenModifier()
{
    if (m_window)
        leaveLater(m_window);
}

void KioskFullScreenModifier::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    // Without a window yet, only the switch is stored; checkWindow() applies it later.
    if (m_window) {
        if (on)
            KioskWindowController::enter(m_window, m_onEscape, m_logCategory);
        else
            KioskWindowController::exit(m_window, m_logCategory);
    }
    Q_EMIT isOnChanged(on);
}

bool KioskFullScreenModifier::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
        scheduleWindowCheck();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A move arrives as several events (parent change, hide, show); one look after them all.
void KioskFullScreenModifier::scheduleWindowCheck()
{
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that events raised by the check itself can schedule another one.
        m_checkScheduled = false;
        checkWindow();
    });
}

void KioskFullScreenModifier::checkWindow()
{
    watchAncestors();
    // A hidden widget is not yet (or no longer) shown in a window; it still sits in one.
    QWidget *sitsIn = m_widget ? m_widget->window() : nullptr;
    QWidget *shownIn = m_widget && m_widget->isVisible() ? sitsIn : nullptr;
    if (m_window && sitsIn != m_window) {
        leaveLater(m_window);
        m_window = nullptr;
    }
    if (shownIn && shownIn != m_window) {
        // Set before entering, so a check that follows finds the window already handled.
        m_window = shownIn;
        if (m_on)
            KioskWindowController::enter(shownIn, m_onEscape, m_logCategory);
        else
            KioskWindowController::exit(shownIn, m_logCategory);
    }
}

// The widget and every ancestor: a new parent anywhere on the way up can change the window.
void KioskFullScreenModifier::watchAncestors()
{
    QList<QPointer<QWidget>> chain;
    for (QWidget *w = m_widget; w; w = w->parentWidget())
        chain.append(w);
    // An ancestor destroyed since the last look has become null and needs no removal.
    for (const QPointer<QWidget> &old : std::as_const(m_watched)) {
        if (old && !chain.contains(old))
            old->removeEventFilter(this);
    }
    // Installing the filter again on a widget already watched does not make it run twice.
    for (const QPointer<QWidget> &w : std::as_const(chain))
        w->installEventFilter(this);
    m_watched = chain;
}

void KioskFullScreenModifier::leaveLater(QWidget *window)
{
    const QPointer<QWidget> left(window);
    const QPointer<QWidget> widget(m_widget);
    const QString category = m_logCategory;
    // Captures no "this", since the destructor calls this too. The delay gives a moved widget time
    // to return; the window is left only if the widget is gone or sits elsewhere by then.
    QTimer::singleShot(leaveDelayMs, window, [left, widget, category] {
        if (left && (!widget || widget->window() != left))
            KioskWindowController::exit(left, category);
    });
}

KioskFullScreenModifier *fullScreenKiosk(QWidget *widget, bool isOn, const QString &logCategory)
{
    return new KioskFullScreenModifier(widget, isOn, {}, logCategory);
}

KioskFullScreenModifier *fullScreenKiosk(QWidget *widget, bool isOn, bool exitsOnEscape,
                                         std::function<void(bool)> setIsOn, const QString &logCategory)
{
    auto *modifier = new KioskFullScreenModifier(widget, isOn, {}, logCategory);
    if (exitsOnEscape) {
        const QPointer<KioskFullScreenModifier> weak(modifier);
        modifier->m_onEscape = [weak, setIsOn = std::move(setIsOn)] {
            if (setIsOn)
                setIsOn(false);
            // The callback may have deleted the modifier, hence the weak pointer, or switched it
            // off already, in which case setOn() returns at once.
            if (weak)
                weak->setOn(false);
        };
    }
    return modifier;
}

// Null until the widget is first seen visible; hiding the widget does not clear it.
QWidget *KioskFullScreenModifier::window() const
{
    return m_window;
}
