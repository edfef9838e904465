#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Ends text editing in a window when the user clicks anywhere in it that is not a text control
// (the click still reaches its target), and when Escape is pressed while a text control has the
// focus (that Escape goes no further). Events of other windows pass untouched. Owned by the
// window it watches.
class EndEditingOnBackgroundClick : public QObject {
    Q_OBJECT

public:
    explicit EndEditingOnBackgroundClick(QWidget *window);
    ~EndEditingOnBackgroundClick() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};
