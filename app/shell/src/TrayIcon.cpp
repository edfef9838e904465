/*
 * Draws the tray icon with its badge and sets its tooltip from the station, the network, the
 * launch throb and the folder counts. Change signals and two timers lead to update(), which
 * gathers a State, lets choose() pick a picture and a frame, and sets a new icon only when the
 * picture or the badge differs from the last. followSending() and followPulse() run the timers
 * only while there is something to animate, and come before update() so that it sees the reset
 * frame or beat.
 */
#include "TrayIcon.h"

#include "LaunchThrob.h"
#include "MenuCountSnapshot.h"
#include "NamedSymbol.h"
#include "NetworkStatus.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "TrayMenu.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {
const QString appName = QStringLiteral("VellHttpUploader");

// The panel's colour cannot be asked, so the plain clouds are light with a dark edge, readable
// on light and dark panels alike.
const QColor neutralFill(0xF4, 0xF4, 0xF4);
const QColor neutralEdge(0x20, 0x20, 0x20, 220);
// Shared by the paused, offline and unreadable pictures, the paused pulse and the badge's pill, so
// a change here shows in all of them.
const QColor systemRed(0xFF, 0x3B, 0x30);
const QColor accent(0x0A, 0x84, 0xFF);

struct ArrowStep {
    qreal offset; // upward, in points of a 15-point symbol
    qreal opacity;
};
// One entry for each sending frame. The arrow starts unseen, is solid in the middle and has nearly
// faded at the top, which hides the jump back to the first frame.
constexpr std::array<ArrowStep, TrayIcon::sendingFrameCount> arrowSteps{
    {{-3.0, 0.0}, {-2.0, 0.6}, {-1.0, 1.0}, {0.0, 1.0}, {1.0, 1.0}, {2.0, 0.8}, {3.0, 0.45}, {4.0, 0.15}}};

QImage canvas(int side, qreal dpr)
{
    // The image is sized in device pixels but painted in logical ones: side 16 at a ratio of 2
    // gives 32 by 32 pixels, still drawn with coordinates from 0 to 16.
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The symbol area leaves a pixel at the border for the edge.
QRectF symbolRect(int side)
{
    return QRectF(1, 1, side - 2, side - 2);
}

QImage sendingShape(int frame, int side, qreal dpr, const QColor &color)
{
    QImage image = canvas(side, dpr);
    QPainter p(&image);
    const QRectF area = symbolRect(side);
    NamedSymbol::paint(&p, area, QStringLiteral("icloud"), color);
    const qreal unit = area.height() / 15.0;
    const qreal arrowSide = area.height() * 0.5;
    const ArrowStep step = arrowSteps[size_t(frame % TrayIcon::sendingFrameCount)];
    QRectF arrow(0, 0, arrowSide, arrowSide);
    // y grows downward, so a rising offset is subtracted. Offset 0 puts the arrow's centre one
    // unit below the middle of the area, and offset 4 three units above it. At side 32 the area is
    // 30 high and a unit is 2.
    arrow.moveCenter(area.center() + QPointF(0, unit * (1.0 - step.offset)));
    p.setOpacity(step.opacity);
    NamedSymbol::paint(&p, arrow, QStringLiteral("arrow.up"), color);
    return image;
}

// The cloud with an exclamation mark inside, where the sending arrow rises.
QImage unreadableShape(int side, qreal dpr, const QColor &color)
{
    QImage image = canvas(side, dpr);
    QPainter p(&image);
    const QRectF area = symbolRect(side);
    NamedSymbol::paint(&p, area, QStringLiteral("icloud"), color);
    const qreal unit = area.height() / 15.0;
    QRectF mark(0, 0, area.height() * 0.56, area.height() * 0.56);
    mark.moveCenter(area.center() + QPointF(0, unit));
    // Drawn thrice side by side: the mark's thin stroke reads at a tray's size.
    for (const qreal dx : {-0.5, 0.0, 0.5})
        NamedSymbol::paint(&p, mark.translated(dx * unit, 0), QStringLiteral("exclamationmark"), color);
    return image;
}

QImage plainShape(const QString &symbol, int side, qreal dpr, const QColor &color)
{
    QImage image = canvas(side, dpr);
    QPainter p(&image);
    NamedSymbol::paint(&p, symbolRect(side), symbol, color);
    return image;
}

// The shape in the light colour over its own silhouette in the dark one, nudged a pixel each way.
QImage withEdge(const std::function<QImage(const QColor &)> &shape, int side, qreal dpr)
{
    const QImage edge = shape(neutralEdge);
    QImage image = canvas(side, dpr);
    QPainter p(&image);
    // The eight shifted copies form the rim; the unshifted place is left to the light shape, which
    // must be drawn last to stay on top.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
                p.drawImage(QPointF(dx, dy), edge);
    p.drawImage(QPointF(0, 0), shape(neutralFill));
    return image;
}

QImage renderBase(const TrayIcon::Image &image, int side, qreal dpr)
{
    using K = TrayIcon::Kind;
    // The two pulse frames alternate the filled and the outlined cloud; the other kinds do not use
    // this symbol.
    const QString pulseSymbol =
        image.frame == 0 ? QStringLiteral("icloud.and.arrow.up.fill") : QStringLiteral("icloud.and.arrow.up");
    switch (image.kind) {
    case K::idle:
        return withEdge(
            [&](const QColor &c) { return plainShape(QStringLiteral("icloud.and.arrow.up"), side, dpr, c); }, side,
            dpr);
    case K::sending:
        return withEdge([&](const QColor &c) { return sendingShape(image.frame, side, dpr, c); }, side, dpr);
    case K::paused:
        return plainShape(QStringLiteral("icloud.and.arrow.up"), side, dpr, systemRed);
    case K::offline:
        return plainShape(QStringLiteral("icloud.slash"), side, dpr, systemRed);
    case K::unreadable:
        return unreadableShape(side, dpr, systemRed);
    case K::runningPulse:
        return plainShape(pulseSymbol, side, dpr, accent);
    case K::pausedPulse:
        return plainShape(pulseSymbol, side, dpr, systemRed);
    }
    return canvas(side, dpr);
}

void drawBadge(QImage &image, int side, const QString &text)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setBold(true);
    font.setPixelSize(qMax(7, qRound(side * 0.42)));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal height = qMax<qreal>(8.0, side * 0.52);
    // The pill is never narrower than it is high, so a single digit sits in a circle, and never
    // wider than the icon. At side 32 the height is 16.64, so text 20 wide gets 20 + 8.32 = 28.32.
    const qreal width = qMin<qreal>(side, qMax(height, metrics.horizontalAdvance(text) + height * 0.5));
    const QRectF pill(side - width, side - height, width, height);
    QPainterPath path;
    path.addRoundedRect(pill, height / 2, height / 2);
    p.fillPath(path, systemRed);
    p.setPen(QPen(QColor(255, 255, 255), 0.8));
    p.drawPath(path);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
}
} // namespace

// The order of the tests is the order of precedence: the launch pulse hides everything else, and a
// paused station without internet shows as offline, not as paused.
TrayIcon::Image TrayIcon::choose(const State &s)
{
    if (s.pulsing) {
        // A cycle is ten beats, five for each frame: beat 13 gives 3 and so frame 0, beat 17 gives
        // 7 and so frame 1. Reduced motion holds frame 0.
        const int frame = s.reduceMotion ? 0 : ((s.beat % 10) < 5 ? 0 : 1);
        return {s.running ? Kind::runningPulse : Kind::pausedPulse, frame};
    }
    if (s.unreadable)
        return {Kind::unreadable, 0};
    if (s.offline)
        return {Kind::offline, 0};
    if (!s.running)
        return {Kind::paused, 0};
    if (s.sending)
        return {Kind::sending, s.frame % sendingFrameCount};
    return {Kind::idle, 0};
}

// Being offline wins over paused and uploading here too. An unreadable folder is not part of the
// label; toolTipText() appends the count line for it.
QString TrayIcon::accessibilityLabel(const State &s)
{
    if (s.offline)
        return appName + QStringLiteral(", no internet");
    if (s.running && s.sending)
        return appName + QStringLiteral(", uploading");
    if (s.running)
        return appName;
    return appName + QStringLiteral(", paused");
}

QString TrayIcon::badgeText(int waiting, const QLocale &locale)
{
    if (waiting < 1)
        return QString();
    // 99 is still written out; from 100 on the text stays at "99+", which keeps the badge short.
    return waiting < 100 ? locale.toString(waiting) : QStringLiteral("99+");
}

QString TrayIcon::badgeText(const FolderCounts &counts, const QLocale &locale)
{
    // Only waiting files make a badge. Failed ones do not, though the tooltip takes them into
    // account.
    return counts.unreadable ? QString() : badgeText(counts.waiting, locale);
}

QString TrayIcon::toolTipText(const QString &label, const FolderCounts &counts, const QLocale &locale)
{
    // The bare label is used only for a readable folder with nothing waiting or failed; two failed
    // files and none waiting still bring the count line.
    if (!counts.unreadable && counts.waiting + counts.failed < 1)
        return label;
    return label + QStringLiteral(" · ") + TrayMenu::countLine(counts, locale);
}

QString TrayIcon::toolTipText(const QString &label, int waiting, const QLocale &locale)
{
    return toolTipText(label, FolderCounts{waiting, 0, false}, locale);
}

QImage TrayIcon::render(const Image &image, int side, const QString &badge, qreal dpr)
{
    // Lives as long as the program and is not locked, so render() must be called from one thread.
    // The key has to hold everything renderBase() draws from, or a changed input would return an
    // old picture.
    static QHash<QString, QImage> rendered;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(image.kind)).arg(image.frame).arg(side).arg(dpr);
    auto it = rendered.find(key);
    if (it == rendered.end())
        it = rendered.insert(key, renderBase(image, side, dpr));
    if (badge.isEmpty())
        return *it;
    // The badge goes on a copy, so the cached picture stays plain for the next count.
    QImage withBadge = it->copy();
    drawBadge(withBadge, side, badge);
    return withBadge;
}

TrayIcon::TrayIcon(QN7UploadStation *station, NetworkStatus *network, LaunchThrob *throb, MenuCountSnapshot *snapshot,
                   std::function<void()> bringForward, QObject *parent)
    : QSystemTrayIcon(parent)
    , m_station(station)
    , m_network(network)
    , m_throb(throb)
    , m_snapshot(snapshot)
{
    m_sendingTimer.setInterval(sendingStepMs);
    m_pulseTimer.setInterval(pulseStepMs);
    connect(&m_sendingTimer, &QTimer::timeout, this, [this] {
        ++m_frame;
        update();
    });
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        ++m_beat;
        update();
    });

    const auto changed = [this] {
        followSending();
        update();
    };
    connect(station, &QN7UploadStation::wantsRunningChanged, this, changed);
    if (station->queue())
        connect(station->queue(), &QN7UploadQueue::bytesPerSecondChanged, this, changed);
    if (network) {
        connect(network, &NetworkStatus::kindChanged, this, changed);
        connect(network, &NetworkStatus::internetChanged, this, changed);
        connect(network, &NetworkStatus::isCheckingChanged, this, changed);
    }
    if (throb)
        connect(throb, &LaunchThrob::activeChanged, this, [this] {
            followPulse();
            update();
        });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, changed);
    if (snapshot)
        connect(snapshot, &MenuCountSnapshot::countsChanged, this, changed);
    connect(this, &QSystemTrayIcon::activated, this, [bringForward = std::move(bringForward)](ActivationReason why) {
        // Only a plain click brings the program forward; the other activation reasons do nothing
        // here.
        if (why == Trigger && bringForward)
            bringForward();
    });
    // The sources may already be sending or pulsing, and no signal will tell of that, so the
    // timers are set once by hand.
    followSending();
    followPulse();
    update();
}

// A source that is null counts as calm: without a network the icon is never offline, without a
// snapshot never unreadable. Sending also needs the station to be running, so a speed left over
// after a pause does not animate the arrow.
TrayIcon::State TrayIcon::state() const
{
    State s;
    s.running = m_station && m_station->wantsRunning();
    s.sending = s.running && m_station->queue() && m_station->queue()->bytesPerSecond() > 0;
    s.offline = m_network && m_network->light() == NetworkStatus::Light::problem;
    s.pulsing = m_throb && m_throb->isActive();
    s.unreadable = m_snapshot && m_snapshot->counts().unreadable;
    s.reduceMotion = ReduceMotion::enabled();
    s.frame = m_frame;
    s.beat = m_beat;
    return s;
}

void TrayIcon::followSending()
{
    const State s = state();
    // The speed signal can come many times during one upload. Without this check each would set
    // the frame back to 0 and restart the timer, and the arrow might never rise.
    if (s.sending == m_wasSending)
        return;
    m_wasSending = s.sending;
    // Sending again starts at the first frame, the arrow low and unseen.
    m_frame = 0;
    if (s.sending)
        m_sendingTimer.start();
    else
        m_sendingTimer.stop();
}

void TrayIcon::followPulse()
{
    // Each change of the throb starts the count again, so a pulse begins with the filled cloud.
    m_beat = 0;
    if (m_throb && m_throb->isActive())
        m_pulseTimer.start();
    else
        m_pulseTimer.stop();
}

void TrayIcon::update()
{
    const State s = state();
    const FolderCounts counts = m_snapshot ? m_snapshot->counts() : FolderCounts();
    const QString tip = toolTipText(accessibilityLabel(s), counts);
    if (toolTip() != tip)
        setToolTip(tip);
    const Image image = choose(s);
    const QString badge = badgeText(counts);
    // During a pulse the picture changes only every fifth beat, so the beats between stop here.
    // m_hasIcon lets the first call through even if the chosen picture equals the initial m_image.
    if (m_hasIcon && image == m_image && badge == m_badge)
        return;
    m_hasIcon = true;
    m_image = image;
    m_badge = badge;
    QIcon icon;
    // Each size is drawn on its own, so the edge and the badge's minimum sizes fit that size
    // instead of being scaled from another.
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(render(image, side, badge)));
    setIcon(icon);
    ++m_iconChanges;
    Q_EMIT iconChanged();
}
