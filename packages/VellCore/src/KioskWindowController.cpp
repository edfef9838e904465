#include "KioskWindowController.h"

#include "Log.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Watches one window's key presses. It sits on the QWindow, which sees every key before the
// widget that has focus does.
class EscapeFilter : public QObject {
public:
    EscapeFilter(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window)
            return false;
        return KioskWindowController::handleEscape(m_window, static_cast<QKeyEvent *>(event));
    }

private:
    QPointer<QWidget> m_window;
};

struct Entry {
    KioskWindowController::Saved saved;
    std::function<void()> onEscape;
    QString logCategory;
    QList<QMetaObject::Connection> connections;
    QPointer<EscapeFilter> escapeFilter;
};

// Keyed by the window's address, which is only ever compared: an entry leaves at destroyed(), so
// a later window at the same address is never taken for it.
QHash<const QObject *, Entry> &table()
{
    static QHash<const QObject *, Entry> entries;
    return entries;
}

QString number(qreal value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QString rectText(const QRectF &rect)
{
    return u'(' + number(rect.x()) + QStringLiteral(", ") + number(rect.y()) + QStringLiteral(", ") +
           number(rect.width()) + QStringLiteral(", ") + number(rect.height()) + u')';
}

QScreen *screenOf(QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

void forget(const QObject *key)
{
    const auto found = table().find(key);
    if (found == table().end())
        return;
    for (const QMetaObject::Connection &connection : std::as_const(found->connections))
        QObject::disconnect(connection);
    if (EscapeFilter *filter = found->escapeFilter) {
        // It may be the very filter handling the Escape that led here: let it return first.
        if (QObject *handle = filter->parent())
            handle->removeEventFilter(filter);
        filter->deleteLater();
    }
    table().erase(found);
}

void activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
    // Hiding the window for its new flags made it inactive for the widgets, while the window
    // system may never have moved the focus away: then no focus change arrives to say it is
    // active again.
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isActive() && QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

void watchScreens(QWidget *window, Entry &entry)
{
    const QPointer<QWidget> weak(window);
    const auto refit = [weak] {
        if (weak)
            KioskWindowController::refit(weak);
    };
    for (QScreen *screen : QGuiApplication::screens())
        entry.connections.append(QObject::connect(screen, &QScreen::geometryChanged, window, refit));
    entry.connections.append(QObject::connect(qApp, &QGuiApplication::screenRemoved, window, refit));
    entry.connections.append(
        QObject::connect(qApp, &QGuiApplication::screenAdded, window, [weak, refit](QScreen *added) {
            const auto found = weak ? table().find(weak.data()) : table().end();
            if (found != table().end())
                found->connections.append(QObject::connect(added, &QScreen::geometryChanged, weak.data(), refit));
            refit();
        }));
    if (QWindow *handle = window->windowHandle())
        entry.connections.append(QObject::connect(handle, &QWindow::screenChanged, window, refit));
}

} // namespace

void KioskWindowController::enter(QWidget *widget, std::function<void()> onEscape, const QString &logCategory)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    if (table().contains(window))
        return;

    Entry entry;
    // A window already full screen is saved as it is and comes back full screen, with its frame.
    entry.saved = {window->windowFlags(), window->geometry(), window->windowState(), window->isVisible(),
                   bool(onEscape)};
    entry.onEscape = std::move(onEscape);
    entry.logCategory = logCategory;

    // Changing the flags hides a visible window; showing it full screen brings it back. The
    // screen's geometry is set first, while hidden: a window manager makes the window full screen
    // on its own (and a geometry set afterwards would drop that state), without one nothing else
    // would place it.
    window->setWindowFlags(entry.saved.flags | Qt::FramelessWindowHint);
    QScreen *screen = screenOf(window);
    if (screen)
        window->setGeometry(screen->geometry());
    window->showFullScreen();

    watchScreens(window, entry);
    if (entry.onEscape) {
        if (QWindow *handle = window->windowHandle()) {
            entry.escapeFilter = new EscapeFilter(window, handle);
            handle->installEventFilter(entry.escapeFilter);
        }
    }
    const QObject *key = window;
    entry.connections.append(QObject::connect(window, &QObject::destroyed, [key] { forget(key); }));
    table().insert(window, std::move(entry));

    activate(window);
    Log::shared().info(logCategory, QStringLiteral("kiosk full screen ON — screen ") +
                                        (screen ? rectText(screen->geometry()) : QStringLiteral("?")) +
                                        QStringLiteral(" window ") + rectText(window->frameGeometry()));
}

void KioskWindowController::exit(QWidget *widget, const QString &logCategory)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    const auto found = table().constFind(window);
    if (found == table().constEnd())
        return;
    const Saved saved = found->saved;
    forget(window);

    window->setWindowFlags(saved.flags);
    window->setWindowState(saved.state);
    if (!(saved.state & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)))
        window->setGeometry(saved.geometry);
    if (saved.wasVisible) {
        window->show();
        activate(window);
    }
    Log::shared().info(logCategory,
                       QStringLiteral("kiosk full screen OFF — window ") + rectText(window->frameGeometry()));
}

void KioskWindowController::refit(QWidget *widget)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    QScreen *screen = screenOf(window);
    if (!screen || window->geometry() == screen->geometry())
        return;
    // Setting the geometry drops the full-screen state; it is asked for again.
    const Qt::WindowStates state = window->windowState();
    window->setGeometry(screen->geometry());
    if (state & Qt::WindowFullScreen)
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

bool KioskWindowController::handleEscape(QWidget *window, const QKeyEvent *event)
{
    if (!window || event->type() != QEvent::KeyPress || event->key() != Qt::Key_Escape)
        return false;
    const auto found = table().constFind(window);
    if (found == table().constEnd() || !found->onEscape)
        return false;
    // A dialog over the window gets its own Escape.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != window &&
        (modal->windowModality() == Qt::ApplicationModal ||
         (modal->parentWidget() && modal->parentWidget()->window() == window)))
        return false;
    // So does a text field being edited.
    const QWidget *focus = window->focusWidget();
    if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;

    Log::shared().info(found->logCategory, QStringLiteral("kiosk: Esc pressed — leaving"));
    // Called once the key event is done with: leaving changes the window's flags, which must not
    // happen while its own key event is being delivered.
    QTimer::singleShot(0, window, found->onEscape);
    return true;
}

std::optional<KioskWindowController::Saved> KioskWindowController::saved(const QWidget *window)
{
    const auto found = table().constFind(window);
    if (found == table().constEnd())
        return std::nullopt;
    return found->saved;
}

int KioskWindowController::activeCount()
{
    return int(table().size());
}
