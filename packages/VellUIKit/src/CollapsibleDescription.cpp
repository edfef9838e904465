/*
 * Shows a text beside a chevron and switches between one elided line and the full wrapped text. A
 * click goes through setExpanded, which stores the state, has sync bring the label, the accessible
 * hint and the geometry in line with it, and then emits the change. Once expanded, the height
 * depends on the width, which is why the size policy sends layouts to heightForWidth.
 */
#include "CollapsibleDescription.h"

#include "ElidedLabel.h"
#include "NamedSymbol.h"
#include "PhotoPaint.h"

#include <QPainter>

namespace {
constexpr int kChevron = 10;
constexpr int kSpacing = 6;
} // namespace

CollapsibleDescription::CollapsibleDescription(const QString &text, bool initiallyExpanded, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(new ElidedLabel(text, Qt::ElideRight, this))
{
    setObjectName(QStringLiteral("collapsibleDescription"));
    m_expanded = initiallyExpanded;
    setAccessibleName(text);
    // The label covers most of the button; without this, a click on the text might not reach the
    // button below it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Not a checkable button: assistive tools announce a plain button that unfolds and folds.
    connect(this, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // setExpanded would return early for the initial state, so it is applied directly and no
    // signal is emitted.
    sync();
}

void CollapsibleDescription::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    sync();
    Q_EMIT expandedChanged(expanded);
}

QString CollapsibleDescription::description() const
{
    return m_label->fullText();
}

QString CollapsibleDescription::hintFor(bool expanded)
{
    return expanded ? tr("Collapses the description") : tr("Shows the full description");
}

void CollapsibleDescription::sync()
{
    m_label->setElideMode(isExpanded() ? Qt::ElideNone : Qt::ElideRight);
    setAccessibleDescription(hintFor(isExpanded()));
    // The handler ignores its argument, so null works here; code that starts to read the event
    // there would break this call.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

int CollapsibleDescription::heightForWidth(int width) const
{
    // A width of 10 would leave -6 for the text, so at least 1 is passed on.
    const int textWidth = std::max(1, width - kChevron - kSpacing);
    if (!isExpanded())
        return fontMetrics().height();
    return m_label->heightForWidth(textWidth) > 0 ? m_label->heightForWidth(textWidth) : fontMetrics().height();
}

QSize CollapsibleDescription::sizeHint() const
{
    const int w = kChevron + kSpacing + fontMetrics().horizontalAdvance(description());
    // A text 100 wide asks for 116; a long one stops at 400 and is elided or wrapped there.
    return {std::min(w, 400), heightForWidth(std::min(w, 400))};
}

QSize CollapsibleDescription::minimumSizeHint() const
{
    return {kChevron + kSpacing + 20, fontMetrics().height()};
}

void CollapsibleDescription::resizeEvent(QResizeEvent *)
{
    m_label->setGeometry(kChevron + kSpacing, 0, std::max(0, width() - kChevron - kSpacing), height());
}

void CollapsibleDescription::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = kChevron;
    const QRectF box(0, (fontMetrics().height() - side) / 2.0, side, side);
    // Moving the origin to the centre of the box and back turns the chevron in place; otherwise it
    // would swing around the widget's corner.
    p.translate(box.center());
    if (isExpanded())
        p.rotate(90);
    p.translate(-box.center());
    NamedSymbol::paint(&p, box, QStringLiteral("chevron.right"), PhotoPaint::secondary(palette()));
}
