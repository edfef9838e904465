/*
 * Searches all descendants of a widget through findChildren, hidden ones included, matching a
 * button's text exactly and leaving out labels without text.
 */
#include "TestWidgets.h"

#include <QLabel>
#include <QPushButton>

QPushButton *TestWidgets::button(const QWidget *w, const QString &title)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == title)
            return b;
    return nullptr;
}

QStringList TestWidgets::labelTexts(const QWidget *w)
{
    QStringList out;
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}
