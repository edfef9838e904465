#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader should meet it: named by its accessible name (or the label it
// is the buddy of), its current text its value, its list its one child, expanded while the list
// shows. Qt's own interface names a combo box by its current text on Linux.
class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox *box);

    int childCount() const override;
    QAccessibleInterface *child(int i) const override;
    int indexOfChild(const QAccessibleInterface *c) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;

private:
    QComboBox *box() const;
};
