/*
 * Keeps the full text apart from the text on display and derives the latter in refresh, which the
 * setters and, while eliding, each resize call. Without eliding the label wraps and shows
 * everything; otherwise a shortened line carries the full text as its tooltip.
 */
#include "ElidedLabel.h"

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_full(text)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    // Ignoring the width hint keeps the length of the shown text from steering the width it is cut
    // to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refresh();
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    refresh();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_mode != Qt::ElideNone)
        refresh();
}

void ElidedLabel::refresh()
{
    setWordWrap(m_mode == Qt::ElideNone);
    const QString shown =
        m_mode == Qt::ElideNone ? m_full : fontMetrics().elidedText(m_full, m_mode, std::max(0, width()));
    // Setting a text can start a new layout, so an unchanged one is skipped.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}
