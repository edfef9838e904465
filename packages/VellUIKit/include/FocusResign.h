#pragma once

#include <QObject>

class QWidget;

// Ends text editing on a click on empty background. Clicks that a control takes work as usual:
// only clicks that reach the widget itself (its background, or children that do not take the
// click) clear the focus, and those clicks go no further.
class FocusResignLayer : public QObject {
    Q_OBJECT
public:
    explicit FocusResignLayer(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Attaches a FocusResignLayer to widget and returns widget.
QWidget *resignFocusOnTap(QWidget *widget);
// Ends text editing in the active window now (no widget keeps the keyboard focus). Main thread.
void resignFirstResponder();
