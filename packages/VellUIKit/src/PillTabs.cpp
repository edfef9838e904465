/*
 * Draws a row of pill-shaped tabs and handles choosing among them by mouse, keyboard or code. A
 * user's choice goes through select, which slides the capsule first and commits the value when the
 * slide finishes, or at once when there is no slide. setSelection stores its value straight away,
 * lets the capsule follow and emits no selectionChanged. So m_selection is the committed value,
 * while m_shown is the one the capsule stands on or heads for. Pill geometry is computed afresh by
 * metrics and pillRects for sizing, hit testing and painting, which keeps the three in agreement.
 */
#include "PillTabs.h"

#include "AccessibleViews.h"
#include "Appearance.h"

#include "NamedSymbol.h"
#include "ReduceMotion.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

// A critically damped spring with a response of 0.25 s: x(t) = 1 − (1 + ωt)·e^(−ωt), ω = 2π/0.25.
// It counts as arrived when within 1 % of its way, which takes about 0.264 s.
constexpr double kOmega = 2.0 * M_PI / 0.25;
constexpr int kSlideMs = 264;

qreal springProgress(qreal p)
{
    if (p >= 1.0)
        return 1.0;
    const double t = p * kSlideMs / 1000.0;
    const double remaining = (1.0 + kOmega * t) * std::exp(-kOmega * t);
    // Scaled so that the last step lands exactly on the target.
    const double end = (1.0 + kOmega * kSlideMs / 1000.0) * std::exp(-kOmega * kSlideMs / 1000.0);
    return qreal((1.0 - remaining) / (1.0 - end));
}

// Position and size are mixed separately, so the capsule changes width while it travels: from left
// 3, width 40 to left 47, width 60, halfway is left 25, width 50.
QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QRectF(QPointF(mix(a.left(), b.left()), mix(a.top(), b.top())),
                  QSizeF(mix(a.width(), b.width()), mix(a.height(), b.height())));
}

void fillCapsule(QPainter &p, const QRectF &r, const QColor &c)
{
    // Half the shorter side makes the ends full semicircles and also suits a rectangle taller than
    // it is wide.
    const qreal radius = std::min(r.width(), r.height()) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
}

// An indeterminate spinner: an arc turning by phase steps of 30°.
void paintSpinner(QPainter &p, const QRectF &r, const QColor &color, int phase)
{
    const qreal w = std::max<qreal>(1.2, r.width() / 8.0);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc = r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Phase 0
    // therefore starts at twelve o'clock, each phase moves the start 30° clockwise, and the
    // negative sweep of 270° leaves a quarter open.
    p.drawArc(arc, (90 - phase * 30) * 16, -270 * 16);
}

} // namespace

// The measures for one size and style. metrics fills them with positional brace lists, so a change
// to the order of the fields must be made in those lists too. padding surrounds the whole row and
// spacing separates pills; padAcross and padUpDown lie inside a pill.
struct PillTabs::Metrics {
    qreal padding;
    qreal spacing;
    QFont font;
    QFont currentFont;
    qreal padAcross;
    qreal padUpDown;
    qreal labelSpacing;
    qreal spinner;
};

PillTabs::PillTabs(QWidget *parent) : QWidget(parent)
{
    AccessibleViews::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(kSlideMs);
    QEasingCurve curve;
    // setCustomType takes a plain function pointer, so the curve cannot capture anything and reads
    // the duration from kSlideMs, the same constant the animation uses.
    curve.setCustomType(springProgress);
    m_slide->setEasingCurve(curve);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // A slide stopped part-way does not raise finished, so a choice that is overtaken by another
    // is not committed here.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_slideFrom.reset();
        update();
        if (m_commitPending && m_shown && *m_shown == *m_commitPending) {
            // The value is copied and the pending slot cleared before the commit, because a slot
            // on selectionChanged may call select again and set a new pending value.
            const QVariant v = *m_commitPending;
            m_commitPending.reset();
            commitSelection(v);
        }
    });
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(80);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30° at 80 ms each make one turn in 0.96 s.
        m_spinnerPhase = (m_spinnerPhase + 1) % 12;
        update();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] { updateSpinnerTimer(); });
}

PillTabs::PillTabs(const QList<PillTab> &tabs, PillTabsSize size, PillTabsStyle style, QWidget *parent)
    : PillTabs(parent)
{
    // Size and style are stored before setTabs, whose relayout measures with them.
    m_size = size;
    m_style = style;
    setTabs(tabs);
}

PillTabs::~PillTabs() = default;

PillTabs::Metrics PillTabs::metrics() const
{
    Metrics m;
    switch (m_size) {
    case PillTabsSize::small:
        m = {2, 2, textStyleFont(TextStyle::caption, font()), {}, 8, 2, 4, 10};
        break;
    case PillTabsSize::medium:
        m = {3, 4, textStyleFont(TextStyle::subheadline, font()), {}, 14, 4, 6, 16};
        break;
    case PillTabsSize::regular:
        m = {3, 4, textStyleFont(TextStyle::body, font()), {}, 14, 4, 6, 16};
        break;
    }
    // The two fonts differ only in the raised style, where the current pill is bolder.
    m.currentFont = m.font;
    if (m_style == PillTabsStyle::raised)
        m.currentFont.setWeight(QFont::DemiBold);
    return m;
}

void PillTabs::setTabs(const QList<PillTab> &tabs)
{
    if (tabs == m_tabs)
        return;
    m_tabs = tabs;
    // The focus index is a position, not a value, so it must be brought back into range when the
    // list shrinks. With an empty list it is 0, which is no valid index; code that uses it checks
    // against the count.
    if (m_focusIndex >= m_tabs.size())
        m_focusIndex = 0;
    relayout();
}

void PillTabs::setPillSize(PillTabsSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    relayout();
}

void PillTabs::setPillStyle(PillTabsStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    relayout();
}

void PillTabs::relayout()
{
    // Titles carry counts that change with every upload; the page around is laid out again only
    // when the pills' room changes, not for each new count of the same width.
    const QSize hint = sizeHint();
    if (hint != m_askedHint) {
        m_askedHint = hint;
        updateGeometry();
    }
    updateSpinnerTimer();
    update();
}

// One timer turns all the spinners. It runs only while at least one tab is busy and motion is
// allowed, so an idle control causes no regular repaints.
void PillTabs::updateSpinnerTimer()
{
    bool turning = false;
    for (const PillTab &t : m_tabs)
        turning = turning || t.busy.value_or(false);
    // Under reduce motion the spinner stands still.
    if (turning && !ReduceMotion::enabled())
        m_spinnerTimer->start();
    else
        m_spinnerTimer->stop();
    update();
}

QList<QRectF> PillTabs::pillRects() const
{
    const Metrics m = metrics();
    // Pills are measured in the heavier of the two weights, so a pill keeps its width when it
    // becomes current.
    const QFontMetricsF fm(m.currentFont);
    const qreal lineHeight = fm.height();
    QList<QSizeF> sizes;
    qreal rowHeight = 0;
    for (const PillTab &t : m_tabs) {
        qreal w = fm.horizontalAdvance(t.title);
        qreal h = lineHeight;
        if (!t.systemImage.isEmpty())
            w += std::round(lineHeight * 0.9) + m.labelSpacing;
        if (t.busy.has_value()) {
            w += m.spinner + m.labelSpacing;
            h = std::max(h, m.spinner);
        }
        const QSizeF s(std::ceil(w + 2 * m.padAcross), std::ceil(h + 2 * m.padUpDown));
        sizes << s;
        rowHeight = std::max(rowHeight, s.height());
    }
    QList<QRectF> out;
    qreal x = m.padding;
    for (const QSizeF &s : sizes) {
        // Pills of lower height are centred on the tallest. With medium padding 3 and spacing 4, a
        // first pill 78 wide starts at 3 and the second at 85.
        out << QRectF(QPointF(x, m.padding + (rowHeight - s.height()) / 2), s);
        x += s.width() + m.spacing;
    }
    return out;
}

QSize PillTabs::sizeHint() const
{
    const Metrics m = metrics();
    const QList<QRectF> rects = pillRects();
    qreal w = 2 * m.padding, h = 2 * m.padding;
    if (!rects.isEmpty()) {
        // The last pill's right edge already includes the left padding and the gaps, so only the
        // right padding is added. Medium pills of 78 and 100 give 85 + 100 + 3 = 188. Without tabs
        // only the padding is left.
        w = rects.last().right() + m.padding;
        for (const QRectF &r : rects)
            h = std::max(h, r.height() + 2 * m.padding);
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// The first match wins when values repeat; -1 means that no tab carries the value.
int PillTabs::indexOf(const QVariant &value) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        if (m_tabs.at(i).value == value)
            return int(i);
    return -1;
}

int PillTabs::pillAt(const QPointF &pos) const
{
    const QList<QRectF> rects = pillRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // The test uses the rounded outline, so a click in a pill's cut-off corner or in the gap
        // between pills hits nothing.
        QPainterPath capsule;
        const qreal r = rects.at(i).height() / 2;
        capsule.addRoundedRect(rects.at(i), r, r);
        if (capsule.contains(pos))
            return int(i);
    }
    return -1;
}

bool PillTabs::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

// The target is worked out on every call, so a running slide bends towards the pill's new place if
// the tabs change meanwhile. There is no capsule when the current value belongs to no tab.
std::optional<QRectF> PillTabs::capsuleRect() const
{
    const int i = indexOf(current());
    if (i < 0)
        return std::nullopt;
    const QRectF target = pillRects().at(i);
    if (isSliding() && m_slideFrom)
        return lerp(*m_slideFrom, target, m_slide->currentValue().toReal());
    return target;
}

void PillTabs::slideTo(const QVariant &value, bool animate)
{
    // This must be read before m_shown changes and the slide stops. A choice made in mid-slide
    // then sets off from where the capsule is seen, not from the pill it was heading for.
    const std::optional<QRectF> from = capsuleRect();
    m_shown = value;
    m_slide->stop();
    if (animate && from && indexOf(value) >= 0) {
        m_slideFrom = from;
        m_slide->start();
    } else {
        m_slideFrom.reset();
    }
    update();
}

void PillTabs::select(const QVariant &value)
{
    if (value == current())
        return;
    if (ReduceMotion::enabled()) {
        m_commitPending.reset();
        slideTo(value, false);
        commitSelection(value);
        return;
    }
    // The finished handler commits only a pending value that matches m_shown. Choosing again in
    // mid-slide overwrites it, so the pill passed over is not reported.
    m_commitPending = value;
    slideTo(value, true);
    // A capsule with nowhere to come from appears at once and the slide has nothing to wait for.
    if (!isSliding()) {
        m_commitPending.reset();
        commitSelection(value);
    }
}

void PillTabs::commitSelection(const QVariant &value)
{
    // The new value is stored before either notice goes out, so a listener that reads the
    // selection back finds it in place.
    const QVariant old = std::exchange(m_selection, value);
    update();
    announceSelection(old);
    Q_EMIT selectionChanged(value);
}

void PillTabs::announceSelection(const QVariant &old)
{
    // The pill that lost the selection and the one that took it change their selected state.
    if (!AccessibleViews::isListening() || old == m_selection)
        return;
    // The event names the flag that changed, not its new value, so the same state serves the pill
    // that lost the selection and the one that gained it. An index of -1 is skipped, as when
    // nothing was selected before.
    QAccessible::State changed;
    changed.selected = true;
    for (int i : {indexOf(old), indexOf(m_selection)}) {
        if (i < 0)
            continue;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(i);
        AccessibleViews::send(&event);
    }
}

void PillTabs::choose(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    // Focus moves first, so the ring and the accessible focus are on the pill by the time its
    // selection is announced.
    setFocusIndex(index);
    select(m_tabs.at(index).value);
}

// Moves the keyboard's position without selecting anything. Accessibility clients hear of it only
// while the control has focus; otherwise focusInEvent reports the position later.
void PillTabs::setFocusIndex(int index)
{
    if (index < 0 || index >= m_tabs.size() || index == m_focusIndex)
        return;
    m_focusIndex = index;
    update();
    if (hasFocus() && AccessibleViews::isListening()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(index);
        AccessibleViews::send(&event);
    }
}

void PillTabs::keyPressEvent(QKeyEvent *e)
{
    const int n = int(m_tabs.size());
    // With no tabs the key goes to the base class, which also keeps the remainders below from
    // dividing by zero.
    if (n == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding n before the remainder keeps the left operand from going negative: with 4 tabs,
        // index 0 gives 3 % 4 = 3, the last pill.
        setFocusIndex((m_focusIndex + n - 1) % n);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        setFocusIndex((m_focusIndex + 1) % n);
        break;
    case Qt::Key_Home:
        setFocusIndex(0);
        break;
    case Qt::Key_End:
        setFocusIndex(n - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_focusIndex);
        break;
    default:
        QWidget::keyPressEvent(e);
        // Returning here skips the accept below, so a key not used by the pills can travel on to
        // the parent.
        return;
    }
    e->accept();
}

void PillTabs::focusInEvent(QFocusEvent *e)
{
    // The keyboard starts on the chosen pill.
    const int i = indexOf(m_selection);
    // Set directly, because setFocusIndex could send a focus event of its own and one is sent
    // below anyway.
    if (i >= 0)
        m_focusIndex = i;
    QWidget::focusInEvent(e);
    update();
    if (AccessibleViews::isListening() && m_focusIndex < m_tabs.size()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(m_focusIndex);
        AccessibleViews::send(&event);
    }
}

void PillTabs::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

void PillTabs::setSelection(const QVariant &value)
{
    if (value == m_selection)
        return;
    const QVariant old = std::exchange(m_selection, value);
    announceSelection(old);
    // Dropping the pending value keeps a slide begun by the user from committing its choice over
    // the one just set.
    m_commitPending.reset();
    // The capsule is already on this pill or on its way there, so a running slide is left to
    // finish.
    if (m_shown && *m_shown == value) {
        update();
        return;
    }
    if (!isVisible() || !m_shown) {
        // Not on screen yet: the capsule starts where the selection is.
        m_slide->stop();
        m_slideFrom.reset();
        m_shown = value;
        update();
        return;
    }
    slideTo(value, !ReduceMotion::enabled());
}

void PillTabs::mousePressEvent(QMouseEvent *e)
{
    m_pressed = e->button() == Qt::LeftButton ? pillAt(e->position()) : -1;
    if (m_pressed >= 0)
        setFocusIndex(m_pressed);
    // A press that hits no pill, or comes from another button, is ignored and so passes to the
    // parent widget.
    e->setAccepted(m_pressed >= 0);
}

void PillTabs::mouseReleaseEvent(QMouseEvent *e)
{
    const int pressed = std::exchange(m_pressed, -1);
    // The release must fall on the pill that was pressed, so dragging off it cancels the click.
    // pillAt searches the tabs as they are now, so a match also proves that the index is still
    // valid if the list changed in between.
    if (e->button() == Qt::LeftButton && pressed >= 0 && pillAt(e->position()) == pressed)
        select(m_tabs.at(pressed).value);
}

void PillTabs::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)
        relayout();
    QWidget::changeEvent(e);
}

void PillTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool dark = Appearance::isDark(pal);
    const Metrics m = metrics();
    // The bar takes its size from the hint, not the widget, so it still fits the pills if a layout
    // gives the widget more room.
    const QRectF bar(QPointF(0, 0), QSizeF(sizeHint()));

    // The track.
    switch (m_style) {
    case PillTabsStyle::accent:
        fillCapsule(p, bar, SystemColors::withOpacity(SystemColors::secondary(pal), 0.12));
        break;
    case PillTabsStyle::neutral:
        break;
    case PillTabsStyle::raised:
        fillCapsule(p, bar, SystemColors::withOpacity(SystemColors::primary(pal), 0.07));
        break;
    }

    // The selection capsule.
    if (const std::optional<QRectF> cap = capsuleRect()) {
        switch (m_style) {
        case PillTabsStyle::accent:
            fillCapsule(p, *cap, SystemColors::accent(pal));
            break;
        case PillTabsStyle::neutral:
            fillCapsule(p, *cap, SystemColors::withOpacity(SystemColors::secondary(pal), 0.22));
            break;
        case PillTabsStyle::raised: {
            // A soft shadow half a point down, then the white capsule.
            const QRectF shadow = cap->translated(0, 0.5);
            // Two translucent layers imitate a blur: a fainter one 0.75 wider on each side lies
            // under a stronger one of the capsule's own size.
            fillCapsule(p, shadow.adjusted(-0.75, -0.75, 0.75, 0.75), QColor(0, 0, 0, int(255 * 0.06)));
            fillCapsule(p, shadow, QColor(0, 0, 0, int(255 * 0.12)));
            fillCapsule(p, *cap, dark ? QColor(255, 255, 255, int(255 * 0.2)) : QColor(Qt::white));
            break;
        }
        }
    }

    // The labels.
    const QVariant cur = current();
    const bool hasCurrent = indexOf(cur) >= 0;
    const QList<QRectF> rects = pillRects();
    const QFontMetricsF measure(m.currentFont);
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const PillTab &t = m_tabs.at(i);
        const bool isCurrent = hasCurrent && t.value == cur;
        QColor color = SystemColors::primary(pal);
        if (isCurrent && m_style == PillTabsStyle::accent)
            color = Qt::white;
        else if (!isCurrent && m_style == PillTabsStyle::raised)
            color = SystemColors::secondary(pal);
        const QFont f = isCurrent ? m.currentFont : m.font;
        const QFontMetricsF fm(f);
        // The height comes from the font that pillRects measures with, so the icon has the size
        // that was reserved for it even when the label uses the lighter font.
        const qreal lineHeight = measure.height();
        const QRectF inner = rects.at(i).adjusted(m.padAcross, m.padUpDown, -m.padAcross, -m.padUpDown);
        // The visible row is centred in the room of the widest row (spinner room included when
        // busy is given), so the label stays put as the spinner comes and goes.
        qreal rowWidth = fm.horizontalAdvance(t.title);
        const qreal icon = std::round(lineHeight * 0.9);
        if (!t.systemImage.isEmpty())
            rowWidth += icon + m.labelSpacing;
        const bool spinning = t.busy.value_or(false);
        if (spinning)
            rowWidth += m.spinner + m.labelSpacing;
        // In a medium pill 100 wide the inner room is 72; a title of 50 with its spinner takes 50
        // + 16 + 6 = 72 and fills it exactly.
        qreal x = inner.left() + (inner.width() - rowWidth) / 2;
        const qreal cy = inner.center().y();
        if (spinning) {
            paintSpinner(p, QRectF(x, cy - m.spinner / 2, m.spinner, m.spinner), SystemColors::withOpacity(color, 0.8),
                         m_spinnerPhase);
            x += m.spinner + m.labelSpacing;
        }
        if (!t.systemImage.isEmpty()) {
            NamedSymbol::paint(&p, QRectF(x, cy - icon / 2, icon, icon), t.systemImage, color);
            x += icon + m.labelSpacing;
        }
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(x, inner.top(), inner.right() - x + 1, inner.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t.title);
    }

    // The keyboard's pill: a ring just inside it while the keyboard works the control.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange) && m_focusIndex < rects.size()) {
        const QRectF ring = rects.at(m_focusIndex).adjusted(1, 1, -1, -1);
        // An accent ring would vanish on the accent capsule, so it turns white there.
        const bool onCapsule = hasCurrent && m_tabs.at(m_focusIndex).value == cur && m_style == PillTabsStyle::accent;
        p.setPen(QPen(onCapsule ? QColor(Qt::white) : SystemColors::accent(pal), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    if (m_style == PillTabsStyle::raised) {
        // A pen 1 wide is centred on its path, so an inset of 0.5 puts the line just inside the
        // bar, where the widget's edge does not cut it.
        const QRectF edge = bar.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(SystemColors::withOpacity(SystemColors::separator(pal), 0.5), 1.0));
        p.setBrush(Qt::NoBrush);
        const qreal r = edge.height() / 2;
        p.drawRoundedRect(edge, r, r);
    }
}
