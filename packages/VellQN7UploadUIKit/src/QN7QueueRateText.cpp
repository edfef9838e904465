#include "QN7QueueRateText.h"

#include "ByteCount.h"
#include "FrameClock.h"
#include "QN7UploadQueue.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QEvent>

QN7QueueRateText::QN7QueueRateText(QN7UploadQueue *queue, QWidget *parent) : QLabel(parent), m_queue(queue)
{
    setTextFormat(Qt::PlainText);
    setFont(textStyleFont(TextStyle::caption, font()));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyColor();
    setToolTip(QStringLiteral("Upload speed over the last few seconds"));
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

QSize QN7QueueRateText::sizeHint() const
{
    QSize s = QLabel::sizeHint();
    m_widest = std::max(m_widest, s.width());
    s.setWidth(m_widest);
    return s;
}

QSize QN7QueueRateText::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    s.setWidth(std::max(s.width(), sizeHint().width()));
    return s;
}

void QN7QueueRateText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_widest = 0;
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
