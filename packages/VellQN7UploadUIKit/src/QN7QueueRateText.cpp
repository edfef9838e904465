#include "QN7QueueRateText.h"

#include "ByteCount.h"
#include "FrameClock.h"
#include "QN7UploadQueue.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

QN7QueueRateText::QN7QueueRateText(QN7UploadQueue *queue, QWidget *parent) : QLabel(parent), m_queue(queue)
{
    setTextFormat(Qt::PlainText);
    setFont(textStyleFont(TextStyle::caption, font()));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyColor();
    setToolTip(QStringLiteral("Upload speed over the last few seconds"));
    fixSize();
    // The speed changes at every scheduling step while photos go through, and each new text
    // lays out the page again: it follows at most once a frame.
    connect(&m_soon, &QTimer::timeout, this, &QN7QueueRateText::refresh);
    connect(queue, &QN7UploadQueue::bytesPerSecondChanged, this, [this] { FrameClock::startAtNextFrame(&m_soon); });
    refresh();
}

void QN7QueueRateText::applyColor()
{
    QPalette p = palette();
    p.setCurrentColorGroup(QPalette::Active);
    p.setColor(QPalette::WindowText, SystemColors::secondary(p));
    setPalette(p);
}

int QN7QueueRateText::widestText(const QFontMetrics &metrics, const QLocale &locale)
{
    // Every unit up to terabytes a second, with the most digits and the widest of them.
    int widest = 0;
    for (double bytes = 999; bytes < 1e15; bytes = bytes * 1000 + 999)
        for (const double b : {bytes, bytes * 0.999, bytes * 0.888})
            widest = std::max(widest, metrics.horizontalAdvance(text(b, locale)));
    return widest;
}

void QN7QueueRateText::fixSize()
{
    const QMargins m = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    setFixedSize(widestText(metrics, locale()) + m.left() + m.right() + 2 * margin() + 1,
                 metrics.height() + m.top() + m.bottom() + 2 * margin());
}

void QN7QueueRateText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LocaleChange)
        fixSize();
    // Follows the appearance; its own palette change is not taken for one.
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        m_applying = true;
        applyColor();
        m_applying = false;
    }
    QLabel::changeEvent(event);
}

QString QN7QueueRateText::text(double bytesPerSecond, const QLocale &locale)
{
    if (!(bytesPerSecond > 0))
        return {};
    return ByteCount::text(qint64(bytesPerSecond), locale) + QStringLiteral("/s");
}

void QN7QueueRateText::refresh()
{
    const QString t = m_queue ? text(m_queue->bytesPerSecond()) : QString();
    setText(t);
    // Never shown on its own as a window before it has a place.
    if (t.isEmpty())
        hide();
    else if (parentWidget())
        show();
}
