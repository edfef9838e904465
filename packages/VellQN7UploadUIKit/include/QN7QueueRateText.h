#pragma once

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>

class QN7UploadQueue;

// The upload speed beside the list's tabs ("1.5 kB/s"); hidden, taking no room, while nothing is
// sent.
class QN7QueueRateText : public QLabel {
    Q_OBJECT

public:
    explicit QN7QueueRateText(QN7UploadQueue *queue, QWidget *parent = nullptr);

    // The speed truncated to whole bytes, as a byte count, "/s"; empty for 0 or less.
    static QString text(double bytesPerSecond, const QLocale &locale = QLocale());

    // As wide as the widest speed shown so far: a speed that changes a few times a second does
    // not lay out the page around it for each narrower text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void applyColor();
    bool m_applying = false;
    mutable int m_widest = 0;
    QTimer m_soon;
    QPointer<QN7UploadQueue> m_queue;
};
