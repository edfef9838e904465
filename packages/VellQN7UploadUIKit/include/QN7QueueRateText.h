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

    // The width of the widest speed this label can show in font's metrics and locale.
    static int widestText(const QFontMetrics &metrics, const QLocale &locale = QLocale());

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void applyColor();
    // Fixed at the widest speed's size: a new speed, many a second while photos go through,
    // then repaints the label alone and never lays out the page around it.
    void fixSize();
    bool m_applying = false;
    QTimer m_soon;
    QPointer<QN7UploadQueue> m_queue;
};
