/*
 * Draws white text centred on an orange capsule. The constructor takes the widget's size once from
 * sizeHint, and paintEvent insets the capsule by the same margin, so measuring and painting must
 * use the same font and the same text.
 */
#include "RawBadge.h"

#include "ScaledFont.h"

#include <QPainter>

namespace {
QFont badgeFont(const QFont &base)
{
    QFont f = scaledFont(base, 0.8);
    f.setBold(true);
    return f;
}
} // namespace

RawBadge::RawBadge(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("rawBadge"));
    resize(sizeHint());
}

QSize RawBadge::sizeHint() const
{
    const QFontMetrics fm(badgeFont(font()));
    // The 16 and 8 leave 8 on either side of the text and 4 above and below it, inside the
    // capsule.
    return {fm.horizontalAdvance(tr("RAW")) + 16 + 2 * kMargin, fm.height() + 8 + 2 * kMargin};
}

void RawBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 149, 0));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setPen(Qt::white);
    p.setFont(badgeFont(font()));
    p.drawText(capsule, Qt::AlignCenter, tr("RAW"));
}
