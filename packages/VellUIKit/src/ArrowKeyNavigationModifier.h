#pragma once

#include <QObject>

#include <functional>

// The detail view's keys: left and right page when that direction is open and otherwise pass on
// to the enclosing widget; Escape always dismisses. It is the only handler of Escape in the view,
// so one press dismisses exactly once.
class ArrowKeyNavigationModifier : public QObject {
    Q_OBJECT
public:
    ArrowKeyNavigationModifier(QWidget *target, std::function<void()> onPrevious, std::function<void()> onNext,
                               std::function<void()> onDismiss);

    void setCanGoPrevious(bool can) { m_canGoPrevious = can; }
    void setCanGoNext(bool can) { m_canGoNext = can; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_canGoPrevious = false;
    bool m_canGoNext = false;
    std::function<void()> m_onPrevious;
    std::function<void()> m_onNext;
    std::function<void()> m_onDismiss;
};
