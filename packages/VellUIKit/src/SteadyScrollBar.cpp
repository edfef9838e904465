#include "SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.atStart = value() <= minimum();
    l.atEnd = value() >= maximum();
    l.state = int(option.state);
    return l;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // Compared with what was last painted: a repaint already asked for paints the bar as it is
    // then, whatever this change does.
    if ((change == SliderRangeChange || change == SliderValueChange) && m_hasPainted && look() == m_painted) {
        ++m_skipped;
        return;
    }
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}
