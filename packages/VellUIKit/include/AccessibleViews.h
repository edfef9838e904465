#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

// How the program's own controls and containers read to screen readers. install() adds, once per
// process, an accessibility factory for:
// - PillTabs: a page tab list whose pills are page tabs, the one holding the selection selected;
//   a pill whose spinner turns has one child, "Busy";
// - every QStackedWidget: only its current page is a child, so a hidden page is not reachable;
// - every QComboBox: named by its label (its accessible name or the label it is the buddy of),
//   its current text as its value (Qt's own interface names it by its value on Linux);
// - a button marked with setRole, setExpanded, setValue or setPopover below, and its popover.
// Qt keeps the first interface made for a widget, so widgets call install() in their constructor
// before anything asks for their interface, and mark a button before naming it.
class AccessibleViews {
public:
    static void install();
    // Whether change events reach anyone: a screen reader is attached, an update handler is
    // installed, or an observer is set. Events that cost a look-up are sent only then.
    static bool isListening();
    // Sends a change event of the program's own controls: to the observer, when one is set, and
    // to Qt (which passes it on only while a screen reader is attached).
    static void send(QAccessibleEvent *event);
    // Sees every change event sent through send(), with or without a screen reader (Qt drops
    // events while none is attached, so tests watch here). Empty to stop.
    static void setObserver(std::function<void(QAccessibleEvent *)> observer);

    // The button reads as role (for example a radio button for one choice of a segmented picker).
    static void setRole(QAbstractButton *button, QAccessible::Role role);
    // A fold button: expandable, expanded or collapsed. Sends a state change on real change.
    static void setExpanded(QAbstractButton *button, bool expanded);
    // A button that shows a current choice (a folder, an account): the choice as its value.
    // Sends a value change on real change.
    static void setValue(QAbstractButton *button, const QString &value);
    // A button that opens a popover (a Qt::Popup window, which Qt leaves out of the application's
    // windows): while the popover shows, it is the button's one child and reads as a dialog named
    // by its accessible name, with the button as its parent, so a screen reader reaches its texts
    // and buttons from the window. The button reads as having a popup, expanded while it shows.
    // Call it when the button is made (popover still null) and again with each new popover.
    static void setPopover(QAbstractButton *owner, QWidget *popover);
};
