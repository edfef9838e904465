/*
 * Paints a one-line title from leadingInset onwards, elided at its end when the widget is too
 * narrow. Both size hints and the elision measure with the widget's own font, which the
 * constructor sets before the title.
 */
#include "SmallWindowTitle.h"

#include <QPainter>

SmallWindowTitle::SmallWindowTitle(const QString &title, QWidget *parent) : QWidget(parent)
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTitle(title);
}

void SmallWindowTitle::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

QString SmallWindowTitle::shownText() const
{
    // A widget narrower than the inset would give a negative width, so it counts as 0.
    return fontMetrics().elidedText(m_title, Qt::ElideRight, qMax(0, width() - leadingInset));
}

QSize SmallWindowTitle::sizeHint() const
{
    return {leadingInset + fontMetrics().horizontalAdvance(m_title) + 4, fontMetrics().height()};
}

QSize SmallWindowTitle::minimumSizeHint() const
{
    // Room for one wide letter and the ellipsis lets a layout squeeze a long title.
    return {leadingInset + fontMetrics().horizontalAdvance(QStringLiteral("M…")), fontMetrics().height()};
}

void SmallWindowTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(leadingInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               shownText());
}
