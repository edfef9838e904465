/*
 * Answers a screen reader by reading the live combo box on each call, so nothing here can go
 * stale. The three child methods agree that the popup's view sits at index 0, and whatever is not
 * special to a combo box falls through to QAccessibleWidget.
 */
#include "AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

AccessibleComboBox::AccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
    addControllingSignal(QStringLiteral("activated(int)"));
}

QComboBox *AccessibleComboBox::box() const
{
    // The cast holds because the constructor accepts only a QComboBox.
    return static_cast<QComboBox *>(widget());
}

int AccessibleComboBox::childCount() const
{
    return box()->view() ? 1 : 0;
}

QAccessibleInterface *AccessibleComboBox::child(int i) const
{
    return i == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *c) const
{
    return c && box()->view() && c->object() == box()->view() ? 0 : -1;
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    // The base reads the accessible name, else the label this box is the buddy of.
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Expanded and collapsed come from one reading of the view, so they are always opposites.
    const bool open = box()->view() && box()->view()->isVisible();
    s.expanded = open;
    s.collapsed = !open;
    s.editable = box()->isEditable();
    return s;
}

QStringList AccessibleComboBox::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString &name)
{
    // Both actions only open the list; pressing again does not close it.
    if (name == showMenuAction() || name == pressAction())
        box()->showPopup();
    else
        QAccessibleWidget::doAction(name);
}
