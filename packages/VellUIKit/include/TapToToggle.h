#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Makes a whole row flip a flag on one click anywhere in it, its blank space included: installed
// as an event filter on the row, which it also stretches to the full width offered (its height
// stays its own). Clicks on children that do not take them (labels, icons) reach the row too.
// The flag lives with the caller: get reads it, set writes the flipped value.
class TapToToggle : public QObject {
    Q_OBJECT

public:
    using Get = std::function<bool()>;
    using Set = std::function<void(bool)>;

    // Installs the filter on row (which owns it) and returns it.
    static TapToToggle *install(QWidget *row, Get get, Set set);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TapToToggle(QWidget *row, Get get, Set set);

    QWidget *m_row;
    Get m_get;
    Set m_set;
    bool m_pressed = false;
};
