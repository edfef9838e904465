/*
 * Paints a checkable button as a rounded chip, with the checked state choosing fill, symbol and
 * ink. sizeHint and paintEvent each work out the same row of margin, icon, gap and text, so a
 * change to one has to be made in the other.
 */
#include "LevelChip.h"

#include "NamedSymbol.h"
#include "ScaledFont.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int hMargin = 8, vMargin = 4, gap = 4, radius = 12;
}

LevelChip::LevelChip(const QString &title, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(title);
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    // Tab gives the chip focus but a click does not, so clicking a chip doesn't bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
}

QFont LevelChip::textFont() const
{
    return scaledFont(font(), 0.85, true);
}

QSize LevelChip::sizeHint() const
{
    const QFontMetrics fm(textFont());
    const int icon = fm.height() - 4;
    // With a line height of 16 and a text 40 wide, the icon is 12 and the chip 16 + 12 + 4 + 40 =
    // 72 by 24.
    return QSize(hMargin * 2 + icon + gap + fm.horizontalAdvance(text()), vMargin * 2 + fm.height());
}

void LevelChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At a height of 24 the inset rectangle is 23 high, so the radius is 11.5 and the ends are
    // full half circles.
    const qreal rr = std::min<qreal>(radius, r.height() / 2);
    QColor outline = m_color;
    if (!on)
        outline.setAlphaF(0.4);
    p.setPen(QPen(outline, 1));
    p.setBrush(on ? QBrush(m_color) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, rr, rr);

    QColor ink = on ? QColor(Qt::white) : m_color;
    if (!on)
        ink.setAlphaF(0.6);
    const QFont f = textFont();
    const QFontMetrics fm(f);
    const int icon = fm.height() - 4;
    const qreal y = (height() - icon) / 2.0;
    NamedSymbol::paint(&p, QRectF(hMargin, y, icon, icon),
                       on ? QStringLiteral("checkmark") : QStringLiteral("eye.slash"), ink);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(hMargin + icon + gap, 0, width() - hMargin * 2 - icon - gap + 2, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        // Reducing the radius by the same 1 as the inset keeps the ring parallel to the outline.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), rr - 1, rr - 1);
    }
}
