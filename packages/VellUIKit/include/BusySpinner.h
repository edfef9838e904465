#pragma once

#include <QTimer>
#include <QWidget>

// The small progress spinner of the network views: a ring of spokes turning while shown, or
// standing still when the desktop asks for reduced motion.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followMotion();

    QTimer m_timer;
    int m_step = 0;
};
