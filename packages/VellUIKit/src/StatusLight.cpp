/*
 * Shows a state as a coloured disc with a ring, a symbol and badges. setState records the wanted
 * state, m_hold decides which one is shown and for how long, and a fade blends from the colour
 * last on screen. face() gathers all of this into one snapshot, which both the frame timer's
 * choice of rate and the painting read. Holds, fades and frames run only between showEvent and
 * hideEvent. Whoever changes the shown state or its colour takes the old colour first and passes
 * it to shownMayHaveChanged.
 */
#include "StatusLight.h"

#include "FrameClock.h"
#include "ReduceMotion.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFadeMs = 200;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    return QColor::fromRgbF(
        float(x.redF() + (y.redF() - x.redF()) * t), float(x.greenF() + (y.greenF() - x.greenF()) * t),
        float(x.blueF() + (y.blueF() - x.blueF()) * t), float(x.alphaF() + (y.alphaF() - x.alphaF()) * t));
}

qreal easeInOut(qreal t)
{
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
} // namespace

StatusLight::StatusLight(QWidget *parent) : StatusLight(QString(), State::ready, 22, parent) {}

StatusLight::StatusLight(const QString &systemImage, State state, qreal diameter, QWidget *parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_state(state)
    , m_diameter(diameter)
    , m_style(StatusLightStyle::inForce(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        const State before = m_hold.shown();
        // face() carries a colour only during a fade; otherwise the settled colour of the state is
        // what was on screen.
        const QColor colorBefore = face().color.value_or(stateColor(before, m_readyTint, m_style));
        m_hold.advance();
        shownMayHaveChanged(before, colorBefore);
        // Should the timer fire before the deadline, advance() leaves the hold in place and this
        // arms the timer again.
        scheduleHoldEnd();
    });
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // The tick that ends a fade also asks for a repaint, so the settled colour is painted
        // after the frames stop.
        update();
        updateFrames();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        updateFrames();
        update();
    });
}

void StatusLight::setSystemImage(const QString &name)
{
    if (name == m_systemImage)
        return;
    m_systemImage = name;
    update();
}

void StatusLight::setState(State state)
{
    if (state == m_state)
        return;
    // A hidden light only remembers the state; showEvent applies it.
    m_state = state;
    if (m_onScreen)
        applyState();
}

void StatusLight::setDiameter(qreal diameter)
{
    if (diameter == m_diameter)
        return;
    m_diameter = diameter;
    relayout();
}

void StatusLight::setFill(const std::optional<QColor> &fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void StatusLight::setBadge(int badge)
{
    if (badge == m_badge)
        return;
    // Only a count below the disc changes the margins with its text, so only then does a new badge
    // need a new size.
    const bool below = m_style.badgePosition == StatusLightBadgePosition::below;
    m_badge = badge;
    if (below)
        relayout();
    update();
}

void StatusLight::setReadyTint(const std::optional<QColor> &tint)
{
    if (tint == m_readyTint)
        return;
    // Taken before the tint is replaced, because stateColor reads it.
    const QColor before = face().color.value_or(stateColor(shownState(), m_readyTint, m_style));
    m_readyTint = tint;
    shownMayHaveChanged(shownState(), before);
}

void StatusLight::setAlert(int alert)
{
    if (alert == m_alert)
        return;
    m_alert = alert;
    update();
}

void StatusLight::styleInForceChanged()
{
    const StatusLightStyle style = StatusLightStyle::inForce(this);
    if (style == m_style)
        return;
    const QColor before = face().color.value_or(stateColor(shownState(), m_readyTint, m_style));
    m_style = style;
    relayout();
    shownMayHaveChanged(shownState(), before);
}

QRectF StatusLight::discRect() const
{
    const QMarginsF m = margins(m_diameter, m_style, m_badge);
    return QRectF(m.left(), m.top(), m_diameter, m_diameter);
}

QSize StatusLight::sizeHint() const
{
    const QMarginsF m = margins(m_diameter, m_style, m_badge);
    // Rounded up, so that a fractional diameter is not clipped at the right or bottom edge.
    return QSize(int(std::ceil(m.left() + m_diameter + m.right())), int(std::ceil(m.top() + m_diameter + m.bottom())));
}

qreal StatusLight::fadeProgress() const
{
    // A clock that is not running means that no fade is under way, which counts as finished.
    if (!m_fadeClock.isValid())
        return 1;
    return std::min<qreal>(1, m_fadeClock.elapsed() / qreal(kFadeMs));
}

StatusLight::Face StatusLight::face() const
{
    Face f;
    f.systemImage = m_systemImage;
    f.state = m_hold.shown();
    f.badge = m_badge;
    f.alert = m_alert;
    f.fill = m_fill;
    f.readyTint = m_readyTint;
    f.style = m_style;
    f.reduceMotion = ReduceMotion::enabled();
    f.backdrop = palette().color(QPalette::Window);
    const qreal t = fadeProgress();
    if (t < 1) {
        const qreal e = easeInOut(t);
        // Leaving busy, 50 ms into the 200 ms fade t is 0.25 and e is 0.125: the colour has gone
        // an eighth of the way and the ring is still at 0.875.
        f.color = mix(m_fadeFrom, stateColor(f.state, m_readyTint, m_style), e);
        const bool busyNow = f.state == State::busy;
        // The ring fades only when one end of the fade is busy and the other is not; else its
        // opacity stays unset and follows the state.
        if (busyNow != m_fadeRingFrom)
            f.ringOpacity = busyNow ? e : 1 - e;
    }
    return f;
}

void StatusLight::applyState()
{
    const State before = m_hold.shown();
    const QColor colorBefore = face().color.value_or(stateColor(before, m_readyTint, m_style));
    m_hold.request(m_state, m_style.minimumBusyDisplay);
    shownMayHaveChanged(before, colorBefore);
    scheduleHoldEnd();
}

void StatusLight::shownMayHaveChanged(State before, const QColor &colorBefore)
{
    const State now = m_hold.shown();
    const QColor colorNow = stateColor(now, m_readyTint, m_style);
    // A running fade goes on to the code below even when nothing changed, so its frames are kept
    // going.
    if (now == before && colorNow == colorBefore && !m_fadeClock.isValid())
        return;
    if (m_style.colorFade && m_onScreen && (now != before || colorNow != colorBefore)) {
        // A change in the middle of a fade starts from the blended colour, so the light does not
        // jump.
        m_fadeFrom = colorBefore;
        m_fadeRingFrom = before == State::busy;
        m_fadeClock.start();
    } else if (now != before || colorNow != colorBefore) {
        // Without a new fade, an old one must end here or it would keep blending from an outdated
        // colour.
        m_fadeClock.invalidate();
    }
    updateFrames();
    update();
}

void StatusLight::scheduleHoldEnd()
{
    const auto deadline = m_hold.deadline();
    if (!deadline || !m_onScreen) {
        m_holdTimer.stop();
        return;
    }
    const qint64 left = std::max<qint64>(0, *deadline - m_hold.now());
    // Nanoseconds are rounded up to whole milliseconds, so 1 ns left waits 1 ms rather than firing
    // at once. A wait too long for an int is cut short, and the timer's handler arms it again.
    m_holdTimer.start(int(std::min<qint64>((left + 999'999) / 1'000'000, std::numeric_limits<int>::max())));
}

void StatusLight::updateFrames()
{
    // A finished fade is dropped first; its valid clock would otherwise keep the frames running
    // below.
    if (m_fadeClock.isValid() && fadeProgress() >= 1)
        m_fadeClock.invalidate();
    const Face f = face();
    int interval = 0;
    if (m_onScreen) {
        // A ring or a fade sets the rate even when the light also throbs.
        if (ringTurns(f) || m_fadeClock.isValid())
            interval = ringFrameMs;
        else if (throbs(f))
            interval = pulseFrameMs;
    }
    if (interval == 0) {
        m_frames.stop();
        m_frameMs = 0;
        return;
    }
    // Each tick comes through here, so a timer already at the right rate is left running.
    if (m_frames.isActive() && m_frameMs == interval)
        return;
    m_frames.stop();
    m_frameMs = interval;
    FrameClock::startAtNextFrame(&m_frames, std::max(1, interval / FrameClock::intervalMs));
}

void StatusLight::relayout()
{
    updateGeometry();
    resize(sizeHint());
    update();
}

void StatusLight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, discRect(), face(), wallSeconds());
}

void StatusLight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_onScreen)
        return;
    m_onScreen = true;
    // Needs m_onScreen set, and may start a fade towards the state held before hiding.
    styleInForceChanged();
    // The first showing applies the state at once; a later one applies the current state again.
    const State before = m_hold.shown();
    m_hold.leaveScreen();
    m_hold.request(m_state, m_style.minimumBusyDisplay);
    // That fade leads to a state no longer shown, so it is dropped and the new one appears at
    // once.
    if (m_hold.shown() != before)
        m_fadeClock.invalidate();
    scheduleHoldEnd();
    updateFrames();
    update();
}

void StatusLight::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_onScreen)
        return;
    // Cleared before updateFrames, which then finds no interval and stops the frame timer.
    m_onScreen = false;
    // A hold never outlives the light's time on screen.
    m_hold.leaveScreen();
    m_holdTimer.stop();
    m_fadeClock.invalidate();
    updateFrames();
}

void StatusLight::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        styleInForceChanged();
}
