/*
 * Builds the element tree screen readers see for widgets whose looks tell more than their class:
 * painted pills, stacked pages, popovers, and buttons marked with a role, fold state or value. A
 * factory installed with Qt chooses the interface from the object's type and its dynamic
 * properties, so a setter writes its property first and then drops an interface made before it.
 * The popover map leads from button to popover and a property on the popover leads back, which
 * makes the two parent and child. Interfaces read their widgets live at each question. Later
 * changes of fold state, value or popover visibility go out as events through one function, which
 * also serves an observer.
 */
#include "AccessibleViews.h"
#include "AccessibleComboBox.h"

#include "PillTabs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// The first three mark a button, the last a popover. An unset property reads back as an invalid
// QVariant, which is how "never marked" is told from a fold state of false.
const char kRole[] = "vellAccessibleRole";
const char kExpanded[] = "vellAccessibleExpanded";
const char kValue[] = "vellAccessibleValue";
const char kPopoverOwner[] = "vellAccessiblePopoverOwner";

// Each popover button's popover, while it has one.
QHash<const QObject *, QPointer<QWidget>> &popovers()
{
    // Keys are button addresses, used for lookup only. A deleted popover turns its QPointer null
    // but leaves the entry, so the button still counts as a popover button.
    static QHash<const QObject *, QPointer<QWidget>> map;
    return map;
}

// Null when the button has no entry, when its popover is gone and when it is hidden; value() adds
// no entry for an unknown button.
QWidget *shownPopover(const QObject *owner)
{
    QWidget *popover = popovers().value(owner).data();
    return popover && popover->isVisible() ? popover : nullptr;
}

// Tells screen readers that the button's popover opened or closed (the button's expanded state).
class PopoverWatch : public QObject {
public:
    // The popover owns its watcher, so the filter lives exactly as long as the widget it watches.
    PopoverWatch(QWidget *popover, QObject *owner) : QObject(popover), m_owner(owner)
    {
        popover->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The map is asked again because the button may have been given another popover since: the
        // old one then hides without a report. m_owner turns null by itself when the button goes
        // first.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_owner &&
            popovers().value(m_owner) == watched) {
            // In a state change event the set bits name what changed, not the new values; a reader
            // fetches those from state(). The two bits are opposites, so both change together.
            QAccessible::State changed;
            changed.expanded = true;
            changed.collapsed = true;
            QAccessibleStateChangeEvent e(m_owner, changed);
            AccessibleViews::send(&e);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> m_owner;
};

// Asks for the entry, not for a living popover: a button whose popover is null or deleted stays a
// single element without children and reads as collapsed.
bool hasPopover(const QObject *owner)
{
    return popovers().contains(owner);
}

QString stripAmp(QString text)
{
    // Removes each ampersand not followed by another one: "&Save" becomes "Save", and "A && B"
    // keeps the first of the pair and loses the second, giving "A & B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// An element drawn inside a widget that has no object of its own: a pill, a pill's spinner.
// Its parent owns it and unregisters it.
class DrawnElement : public QAccessibleInterface {
public:
    explicit DrawnElement(QAccessibleInterface *parent) : m_parent(parent) {}
    // Without an object Qt cannot look the element up by itself, so whoever creates one must
    // register it to give it an id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_parent->window(); }
    QAccessibleInterface *parent() const override { return m_parent; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    // A plain pointer, never null-checked: it holds because each parent's destructor deletes the
    // elements it made.
    QAccessibleInterface *m_parent;
};

class PillTabsAccessible;

// The turning spinner of a busy pill, labelled "Busy". The invisible copy that only keeps the
// pill's width is never an element.
class PillSpinnerAccessible : public DrawnElement {
public:
    PillSpinnerAccessible(QAccessibleInterface *pill, PillTabs *tabs, int index)
        : DrawnElement(pill)
        , m_tabs(tabs)
        , m_index(index)
    {
    }
    bool isValid() const override
    {
        // A reader may keep this interface after the tab list has shrunk or the pill has stopped
        // being busy, so both are checked against the current tabs. A busy flag that is not set
        // counts as false.
        return m_tabs && m_index < m_tabs->tabs().size() && m_tabs->tabs().at(m_index).busy.value_or(false);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Busy") : QString();
    }
    QRect rect() const override { return m_parent->rect(); }
    QAccessible::Role role() const override { return QAccessible::Animation; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.busy = true;
        s.readOnly = true;
        if (!m_tabs || !m_tabs->isVisible())
            s.invisible = true;
        return s;
    }

private:
    QPointer<PillTabs> m_tabs;
    int m_index;
};

// One pill as a page tab, known by its position: when the tabs change, the same interface
// describes whatever tab now stands at that index, and is invalid while there is none.
class PillTabAccessible : public DrawnElement, public QAccessibleActionInterface {
public:
    PillTabAccessible(QAccessibleInterface *list, PillTabs *tabs, int index)
        : DrawnElement(list)
        , m_tabs(tabs)
        , m_index(index)
    {
    }
    ~PillTabAccessible() override
    {
        // Registered interfaces are deleted through their id, which also takes them out of Qt's
        // cache; a plain delete would leave the id pointing at freed memory.
        if (m_spinner)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_spinner));
    }
    bool isValid() const override { return m_tabs && m_index < m_tabs->tabs().size(); }
    int childCount() const override { return isValid() && m_tabs->tabs().at(m_index).busy.value_or(false) ? 1 : 0; }
    QAccessibleInterface *child(int i) const override
    {
        if (i != 0 || childCount() == 0)
            return nullptr;
        // Made at the first question and then kept. When the pill stops being busy, childCount()
        // hides the spinner, and the same object serves the next busy spell.
        if (!m_spinner) {
            m_spinner = new PillSpinnerAccessible(const_cast<PillTabAccessible *>(this), m_tabs, m_index);
            QAccessible::registerAccessibleInterface(m_spinner);
        }
        return m_spinner;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        return c && c == m_spinner && childCount() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        return m_tabs->tabs().at(m_index).title;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Pill rectangles are fractional and in widget coordinates. Rounding goes outwards so the
        // whole pill is covered: one from x 10.4 to 50.2 is reported from 10 to 51. The index was
        // checked against tabs(), so pillRects() must hold one entry per tab.
        const QRect local = m_tabs->pillRects().at(m_index).toAlignedRect();
        return QRect(m_tabs->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        // The pill holding the selection, not the one the capsule is on its way to.
        s.selected = m_tabs->tabs().at(m_index).value == m_tabs->selection();
        // The keyboard's pill and the selected one are separate facts and may differ.
        s.focused = m_tabs->hasFocus() && m_tabs->focusIndex() == m_index;
        if (!m_tabs->isVisible())
            s.invisible = true;
        if (!m_tabs->isEnabled())
            s.disabled = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The action interface is a second base class at its own address inside the object, so the
        // cast must happen before the pointer becomes void.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The request comes from another program and may arrive after the tab has gone or the
        // widget was disabled, so both are checked again here.
        if (name == pressAction() && isValid() && m_tabs->isEnabled())
            m_tabs->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<PillTabs> m_tabs;
    int m_index;
    mutable PillSpinnerAccessible *m_spinner = nullptr;
};

class PillTabsAccessible : public QAccessibleWidget {
public:
    explicit PillTabsAccessible(PillTabs *tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}
    ~PillTabsAccessible() override
    {
        // The pills point back at this list, so they must go with it; each one deletes its own
        // spinner in turn.
        for (QAccessibleInterface *c : std::as_const(m_pills))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(c));
    }
    PillTabs *tabs() const { return static_cast<PillTabs *>(widget()); }
    int childCount() const override { return int(tabs()->tabs().size()); }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        // The lookup inserts a null entry for a new index, which the reference then fills. Entries
        // are kept when the list shrinks: going from three pills to two, index 2 stays cached, but
        // child(2) gives null until a third pill returns.
        QAccessibleInterface *&c = m_pills[i];
        if (!c) {
            c = new PillTabAccessible(const_cast<PillTabsAccessible *>(this), tabs(), i);
            QAccessible::registerAccessibleInterface(c);
        }
        return c;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        for (auto it = m_pills.cbegin(); it != m_pills.cend(); ++it)
            if (it.value() == c)
                return it.key() < childCount() ? it.key() : -1;
        // Reached for an element this list never made; a cached pill beyond the present count
        // gives -1 above as well, in step with child().
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        return tabs()->hasFocus() ? child(tabs()->focusIndex()) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and the pills are in the widget's own. A point
        // between pills finds none and gives null, leaving the list itself as the answer.
        const QPoint local = tabs()->mapFromGlobal(QPoint(x, y));
        const QList<QRectF> rects = tabs()->pillRects();
        for (int i = 0; i < rects.size(); ++i)
            if (rects.at(i).contains(local))
                return child(i);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // The list itself carries no name of its own beyond what the owner gives it.
        return QAccessibleWidget::text(t);
    }

private:
    mutable QHash<int, QAccessibleInterface *> m_pills;
};

// A stacked widget shows one page: only that page is a child.
class StackAccessible : public QAccessibleWidget {
public:
    explicit StackAccessible(QStackedWidget *stack) : QAccessibleWidget(stack, QAccessible::LayeredPane) {}
    QStackedWidget *stack() const { return static_cast<QStackedWidget *>(widget()); }
    // A stack without pages has no current widget and so no child.
    int childCount() const override { return stack()->currentWidget() ? 1 : 0; }
    QAccessibleInterface *child(int i) const override
    {
        return i == 0 && stack()->currentWidget() ? QAccessible::queryAccessibleInterface(stack()->currentWidget())
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        // Compared by object, since the page's interface may have been remade in between. The
        // current page is tested first: a drawn element's object is null and would otherwise equal
        // the missing page of an empty stack.
        return c && stack()->currentWidget() && c->object() == stack()->currentWidget() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *page = child(0);
        return page && page->rect().contains(x, y) ? page : nullptr;
    }
};

// A button with a role other than its class gives it, a fold state or a current value.
class MarkedButtonAccessible : public QAccessibleWidget {
public:
    explicit MarkedButtonAccessible(QAbstractButton *button) : QAccessibleWidget(button, roleFor(button))
    {
        // Lets Qt report the button as the controller of the objects connected to its click.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    // Asked each time: a menu may be given to the button after it was marked.
    QAccessible::Role role() const override { return roleFor(button()); }
    // Static because the constructor needs it before the object exists. A role set by hand wins,
    // then an instant-popup menu, then plain button.
    static QAccessible::Role roleFor(QAbstractButton *button)
    {
        const QVariant r = button->property(kRole);
        if (r.isValid())
            return QAccessible::Role(r.toInt());
        const auto *tool = qobject_cast<QToolButton *>(button);
        // Only in this mode does a click do nothing but open the menu; in the others the click is
        // an action of its own.
        if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
            return QAccessible::ButtonMenu;
        return QAccessible::Button;
    }
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
    // A popover button is one element (what it draws inside is no child of its own); its open
    // popover is its child.
    int childCount() const override
    {
        if (!hasPopover(button()))
            return QAccessibleWidget::childCount();
        return shownPopover(button()) ? 1 : 0;
    }
    QAccessibleInterface *child(int i) const override
    {
        if (!hasPopover(button()))
            return QAccessibleWidget::child(i);
        QWidget *popover = shownPopover(button());
        return i == 0 && popover ? QAccessible::queryAccessibleInterface(popover) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (!hasPopover(button()))
            return QAccessibleWidget::indexOfChild(c);
        QWidget *popover = shownPopover(button());
        return c && popover && c->object() == popover ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!hasPopover(button()))
            return QAccessibleWidget::childAt(x, y);
        QAccessibleInterface *popover = child(0);
        return popover && popover->rect().contains(x, y) ? popover : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            // The name given for accessibility comes first; the visible text, without its shortcut
            // marks, stands in when there is none.
            return name.isEmpty() ? stripAmp(button()->text()) : name;
        }
        case QAccessible::Value:
            return button()->property(kValue).toString();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        // The fold bits are set only on a marked button; otherwise every button would be read out
        // as collapsed.
        const QVariant expanded = button()->property(kExpanded);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        if (role() == QAccessible::ButtonMenu)
            s.hasPopup = true;
        // Comes after the fold property and overrides it: for a popover button, what counts is
        // whether the popover is visible now.
        if (hasPopover(button())) {
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = shownPopover(button()) != nullptr;
            s.collapsed = !s.expanded;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (!button()->isEnabled())
            return names;
        if (role() == QAccessible::ButtonMenu)
            names << showMenuAction();
        else
            names << pressAction();
        // A popover alone adds no toggle, although such a button reads as expandable; it offers
        // press.
        if (button()->isCheckable() || button()->property(kExpanded).isValid())
            names << toggleAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == showMenuAction()) {
            if (auto *tool = qobject_cast<QToolButton *>(button()))
                tool->showMenu();
        } else if (name == pressAction() || name == toggleAction()) {
            // Press and toggle are the same click, so the button's own handlers run as for a mouse
            // and the check or fold state changes through them.
            button()->click();
        }
    }
};

bool isMarked(const QObject *o)
{
    return o->property(kRole).isValid() || o->property(kExpanded).isValid() || o->property(kValue).isValid() ||
           hasPopover(o);
}

// A popover window: a dialog under the button that opened it, not a window of its own (Qt leaves
// popup windows out of the application's list of windows).
class PopoverAccessible : public QAccessibleWidget {
public:
    explicit PopoverAccessible(QWidget *popover) : QAccessibleWidget(popover, QAccessible::Dialog) {}
    QObject *owner() const { return widget()->property(kPopoverOwner).value<QObject *>(); }
    QAccessibleInterface *parent() const override
    {
        QObject *o = owner();
        // The property may still hold the address of a destroyed button. It serves only as a key
        // until the map, which drops a button when it is destroyed, confirms the pair; only then
        // is the pointer used.
        if (o && popovers().value(o) == widget())
            return QAccessible::queryAccessibleInterface(o);
        return QAccessibleWidget::parent();
    }
};

// Decides by cast instead of by the class name passed in, so subclasses match too. Null hands the
// object on to Qt's other factories, which is how unmarked buttons keep their stock interface.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *tabs = qobject_cast<PillTabs *>(object))
        return new PillTabsAccessible(tabs);
    if (auto *stack = qobject_cast<QStackedWidget *>(object))
        return new StackAccessible(stack);
    if (auto *box = qobject_cast<QComboBox *>(object))
        return new AccessibleComboBox(box);
    if (auto *button = qobject_cast<QAbstractButton *>(object); button && isMarked(button))
        return new MarkedButtonAccessible(button);
    if (object->property(kPopoverOwner).isValid())
        return new PopoverAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void AccessibleViews::install()
{
    // The setters below call this every time; the static's initializer runs just once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

namespace {
// A button asks for its interface as soon as it has a text (to announce its name): the one made
// before it was marked is dropped, so the next question gets the marked one.
void remake(QAbstractButton *button)
{
    // The query creates an interface if there was none, and by then the property is set, so that
    // one is already right. A marked interface is kept because it reads its properties live.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    if (iface && !dynamic_cast<MarkedButtonAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
} // namespace

namespace {
std::function<void(QAccessibleEvent *)> &observer()
{
    static std::function<void(QAccessibleEvent *)> f;
    return f;
}
} // namespace

void AccessibleViews::setObserver(std::function<void(QAccessibleEvent *)> f)
{
    observer() = std::move(f);
}

void AccessibleViews::send(QAccessibleEvent *event)
{
    // The observer comes first and is called whether or not a screen reader runs. The events sent
    // from here live on the caller's stack, so it must not keep the pointer.
    if (observer())
        observer()(event);
    QAccessible::updateAccessibility(event);
}

bool AccessibleViews::isListening()
{
    if (QAccessible::isActive() || observer())
        return true;
    // Qt tells the installed handler only by swapping it: put it straight back.
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    return handler != nullptr;
}

void AccessibleViews::setRole(QAbstractButton *button, QAccessible::Role role)
{
    // The property must be written before the remake, since the factory looks at it. No event is
    // sent for a role; the next question simply finds the new one.
    install();
    button->setProperty(kRole, int(role));
    remake(button);
}

void AccessibleViews::setExpanded(QAbstractButton *button, bool expanded)
{
    install();
    const QVariant old = button->property(kExpanded);
    // An unmarked button passes even when expanded is false: the first call is what makes it
    // foldable. Later calls with the same value stop here and send nothing.
    if (old.isValid() && old.toBool() == expanded)
        return;
    button->setProperty(kExpanded, expanded);
    // The first call changes the kind of interface, so the old one is dropped instead of
    // announcing a change of a state it never had.
    if (!old.isValid()) {
        remake(button);
        return;
    }
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    send(&event);
}

void AccessibleViews::setValue(QAbstractButton *button, const QString &value)
{
    install();
    const QVariant old = button->property(kValue);
    // Follows the fold state's pattern: the first value remakes the interface, an equal one is
    // ignored, a different one is announced.
    if (old.isValid() && old.toString() == value)
        return;
    button->setProperty(kValue, value);
    if (!old.isValid()) {
        remake(button);
        return;
    }
    QAccessibleValueChangeEvent event(button, value);
    send(&event);
}

void AccessibleViews::setPopover(QAbstractButton *owner, QWidget *popover)
{
    install();
    // Read before the insert, which would make it true every time and so skip the connection and
    // the remake.
    const bool known = hasPopover(owner);
    popovers().insert(owner, popover);
    if (!known) {
        // Connected once per button. The entry must go with the button, or a later object at the
        // same address would pass for a popover button.
        QObject::connect(owner, &QObject::destroyed, [owner] { popovers().remove(owner); });
        remake(owner);
    }
    // A null popover is allowed: the button is then marked before its popover exists. One that
    // already has an owner has its watcher too, and a second would send each event twice.
    if (!popover || popover->property(kPopoverOwner).isValid())
        return;
    popover->setProperty(kPopoverOwner, QVariant::fromValue<QObject *>(owner));
    new PopoverWatch(popover, owner);
    // The popover may have been asked for its interface before it had an owner; that one is
    // dropped so that the factory can make a dialog under the button.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(popover);
    if (iface && !dynamic_cast<PopoverAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
