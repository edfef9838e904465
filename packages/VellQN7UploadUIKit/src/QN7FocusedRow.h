#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

// Keeps a list's current row only while the list has the focus. Screen readers read the current
// row as focused whether or not its list has the focus, so a row would still say "focused" after
// Tab went on to the footer or the tabs. The list gives its row up when the focus leaves and
// takes it back when the focus returns.
class QN7FocusedRow : public QObject {
public:
    static void keep(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QN7FocusedRow(QAbstractItemView *view);

    QAbstractItemView *m_view;
    QPersistentModelIndex m_left;
};
