/*
 * Draws a group header strip: a caption in the secondary colour and, after a middle dot, an
 * optional warning in orange. The static paint() draws from its arguments alone, so it works
 * without a header widget; paintEvent() hands it the stored texts. height() measures the same font
 * as paint(), so the two must change together.
 */
#include "QN7ListGroupHeader.h"

#include "SystemColors.h"
#include "TextStyle.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>

QN7ListGroupHeader::QN7ListGroupHeader(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paint() fills the whole rect first, so Qt need not erase the background before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QN7ListGroupHeader::setTexts(const QString &text, const QString &warning)
{
    if (text == m_text && warning == m_warning)
        return;
    m_text = text;
    m_warning = warning;
    setAccessibleName(warning.isEmpty() ? text : text + QStringLiteral(" \u00b7 ") + warning);
    update();
}

int QN7ListGroupHeader::height(const QFont &baseFont)
{
    // The 6 covers the 3 pixels that paint() leaves above the text and the 3 below.
    return QFontMetrics(textStyleFont(TextStyle::caption, baseFont, QFont::Medium)).height() + 6;
}

QSize QN7ListGroupHeader::sizeHint() const
{
    return QSize(100, height(font()));
}

void QN7ListGroupHeader::paint(QPainter *p, const QRect &rect, const QString &text, const QString &warning,
                               const QPalette &palette, const QFont &baseFont)
{
    p->save();
    p->fillRect(rect, SystemColors::windowBackground(palette));
    // This tint is translucent and needs the window background laid beneath it.
    p->fillRect(rect, SystemColors::withOpacity(SystemColors::secondary(palette), 0.12));
    const QFont f = textStyleFont(TextStyle::caption, baseFont, QFont::Medium);
    p->setFont(f);
    const QFontMetrics fm(f);
    const QRect inner = rect.adjusted(8, 3, -8, -3);
    QString first = warning.isEmpty() ? text : text + QStringLiteral(" \u00b7 ");
    first = fm.elidedText(first, Qt::ElideRight, inner.width());
    p->setPen(SystemColors::secondary(palette));
    p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, first);
    if (!warning.isEmpty()) {
        // Measured after eliding, so the warning starts where the drawn caption ends. With 200
        // pixels inside and 120 used, the warning is elided to 80.
        const int used = fm.horizontalAdvance(first);
        const QRect rest = inner.adjusted(used, 0, 0, 0);
        p->setPen(SystemColors::orange(palette));
        p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(warning, Qt::ElideRight, rest.width()));
    }
    p->restore();
}

void QN7ListGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, rect(), m_text, m_warning, palette(), font());
}
