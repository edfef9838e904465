// The drawing of a status light, shared by the widget and by whoever draws a light into a
// pixmap of its own (the tray icon).
#include "StatusLight.h"

#include "NamedSymbol.h"
#include "SymbolInk.h"
#include "SystemColors.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QCache>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr double kReferenceEpoch = 978307200.0; // 2001-01-01 00:00 UTC in Unix seconds
constexpr double kRingPeriod = 1.1;
constexpr double kPulsePeriod = 1.25;
constexpr qreal kRingInset = 4; // the ring's path lies this far outside the disc
constexpr qreal kRingWidth = 3;
constexpr qreal kBorderWidth = 1.5;
constexpr qreal kShadowBlur = 3;
constexpr qreal kShadowDrop = 1;
constexpr qreal kMaxPulseScale = 1.06;
// The pulse's swing is drawn in this many steps: each is drawn once and copied after.
constexpr int kPulseSteps = 24;

// Fonts and their metrics by pixel size and weight, made once: resolving a font costs more than
// drawing a whole light.
struct CachedFont {
    QFont font;
    QFontMetricsF metrics{font};
    // How far the digits reach above the baseline: the ink of a count, not the line's room.
    qreal digitAscent = -metrics.tightBoundingRect(QStringLiteral("0123456789")).top();
};

QHash<quint64, std::shared_ptr<CachedFont>> &fontCache()
{
    thread_local QHash<quint64, std::shared_ptr<CachedFont>> cache;
    return cache;
}

// Pill sizes by text and diameter.
QHash<QString, QSizeF> &pillSizeCache()
{
    thread_local QHash<QString, QSizeF> cache;
    return cache;
}

QCache<QString, QImage> &shapeCache();

// The fonts, the measured pills and the drawn pills are made from the application's font: when
// it changes (a setting, another theme), they are made again.
void followApplicationFont()
{
    thread_local std::optional<QFont> madeWith;
    const QFont current; // the application's font
    if (madeWith && *madeWith == current)
        return;
    const bool changed = madeWith.has_value();
    madeWith = current;
    if (!changed)
        return;
    fontCache().clear();
    pillSizeCache().clear();
    shapeCache().clear();
}

const CachedFont &cachedFont(int pixelSize, QFont::Weight weight)
{
    auto &cache = fontCache();
    const quint64 key = (quint64(pixelSize) << 32) | quint32(weight);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont f;
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        it = cache.insert(key, std::make_shared<CachedFont>(CachedFont{f, QFontMetricsF(f)}));
    }
    return **it;
}

const CachedFont &pillFont(qreal diameter)
{
    return cachedFont(std::max(1, qRound(std::max(11.0 * diameter / 38.0, 7.5))), QFont::ExtraBold);
}

qreal belowFontSize(qreal diameter)
{
    return std::clamp(0.45 * diameter, 8.0, 13.0);
}

const CachedFont &belowFont(qreal diameter)
{
    return cachedFont(std::max(1, qRound(belowFontSize(diameter))), QFont::DemiBold);
}

qreal belowGap(const StatusLightStyle &style)
{
    return style.busyRing ? 3.5 : 1.0;
}

// A pill's size for a text: padded left and right, never smaller than its minimum frame.
// Measured once per text and size: a light is laid out on every animation frame, and measuring
// a text shapes it anew.
QSizeF pillSize(const QString &text, qreal diameter)
{
    auto &measured = pillSizeCache();
    const QString key = text + u'|' + QString::number(diameter);
    if (const auto it = measured.constFind(key); it != measured.cend())
        return *it;
    const qreal u = diameter / 38.0;
    const QFontMetricsF &fm = pillFont(diameter).metrics;
    const qreal pad = std::max(5 * u, 2.5);
    const qreal minimum = std::max(18 * u, 11.0);
    const QSizeF size(std::max(fm.horizontalAdvance(text) + 2 * pad, minimum), std::max(fm.height(), minimum));
    if (measured.size() > 512)
        measured.clear();
    measured.insert(key, size);
    return size;
}

QRectF topTrailingPill(const QRectF &disc, const QSizeF &size)
{
    const qreal shift = 7 * disc.width() / 38.0;
    return QRectF(disc.right() - size.width() + shift, disc.top() - shift, size.width(), size.height());
}

QRectF bottomTrailingPill(const QRectF &disc, const QSizeF &size)
{
    const qreal shift = 7 * disc.width() / 38.0;
    return QRectF(disc.right() - size.width() + shift, disc.bottom() - size.height() + shift, size.width(),
                  size.height());
}

void drawPillDirect(QPainter *p, const QRectF &rect, const QString &text, const QColor &background, const QColor &ink,
                    qreal diameter)
{
    const qreal radius = rect.height() / 2;
    p->setPen(Qt::NoPen);
    p->setBrush(background);
    p->drawRoundedRect(rect, radius, radius);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor(0, 0, 0, qRound(0.35 * 255)), 0.5));
    const QRectF edge = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    p->drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
    p->setFont(pillFont(diameter).font);
    p->setPen(ink);
    p->drawText(rect, Qt::AlignCenter, text);
}

// Draws what `draw` paints into `target` through a cached image made at the device's pixel
// ratio: a light's disc and its pills look the same from frame to frame, and stroking and filling
// them anew each frame would cost most of a frame's time. The image keeps the target's fraction
// of a pixel, so the result lies where direct drawing would put it.
QCache<QString, QImage> &shapeCache()
{
    // A pulse draws its steps (kPulseSteps + 1 bodies) for each light in trouble.
    thread_local QCache<QString, QImage> cache(160);
    return cache;
}

// The ring's turned positions, bounded by their bytes (in KiB): a few lights' worth.
QCache<QString, QImage> &arcCache()
{
    thread_local QCache<QString, QImage> cache(8 * 1024);
    return cache;
}

void drawCached(QPainter *p, const QRectF &target, const QString &key,
                const std::function<void(QPainter *, const QRectF &)> &draw,
                QCache<QString, QImage> &cache = shapeCache())
{
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QPointF origin(std::floor(target.left()), std::floor(target.top()));
    const QPointF frac = target.topLeft() - origin;
    const QString fullKey = key + u'|' + QString::number(dpr) + u'|' + QString::number(qRound(frac.x() * 64)) + u'|' +
                            QString::number(qRound(frac.y() * 64)) + u'|' + QString::number(target.width()) + u'|' +
                            QString::number(target.height());
    QImage *image = cache.object(fullKey);
    if (!image) {
        const QSize logical(int(std::ceil(frac.x() + target.width())), int(std::ceil(frac.y() + target.height())));
        image = new QImage(logical * dpr, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        QPainter ip(image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        ip.setRenderHint(QPainter::TextAntialiasing);
        draw(&ip, QRectF(frac, target.size()));
        ip.end();
        const qsizetype kib = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
        cache.insert(fullKey, image, &cache == &shapeCache() ? 1 : kib);
    }
    p->drawImage(origin, *image);
}

QString colorKey(const QColor &c)
{
    return QString::number(c.rgba64(), 16);
}

void drawPill(QPainter *p, const QRectF &rect, const QString &text, const QColor &background, const QColor &ink,
              qreal diameter)
{
    const QString key = QStringLiteral("pill|") + text + u'|' + colorKey(background) + u'|' + colorKey(ink) + u'|' +
                        QString::number(diameter);
    drawCached(p, rect, key,
               [&](QPainter *ip, const QRectF &r) { drawPillDirect(ip, r, text, background, ink, diameter); });
}

QRectF belowRect(const QRectF &disc, const QString &text, const StatusLightStyle &style)
{
    const qreal d = disc.width();
    const CachedFont &font = belowFont(d);
    const QFontMetricsF &fm = font.metrics;
    const qreal w = fm.horizontalAdvance(text) + 2, h = fm.height();
    const QPointF centre = disc.center() + QPointF(0, belowFontSize(d) / 2 + d / 2 + belowGap(style));
    qreal top = centre.y() - h / 2;
    if (style.busyRing) {
        // The ring turns through the space under the disc: the digits' ink starts below its
        // outer edge (its shadow's, where it has one) with a point to spare, where the font's
        // line is taller than its size.
        constexpr qreal clearance = 1;
        const qreal ringOuter =
            disc.bottom() + kRingInset + (style.shadow ? (kRingWidth + 2) / 2 + kShadowDrop : kRingWidth / 2);
        top = std::max(top, ringOuter + clearance - (fm.ascent() - font.digitAscent));
    }
    return QRectF(centre.x() - w / 2, top, w, h);
}

// Layers 5 down to 1: a soft shadow of the disc and the ring, falling one point down.
void drawDiscShadow(QPainter *p, const QRectF &disc)
{
    const QPointF c = disc.center() + QPointF(0, kShadowDrop);
    const qreal r = disc.width() / 2;
    QRadialGradient g(c, r + kShadowBlur);
    const qreal inner = std::max(0.0, (r - kShadowBlur) / (r + kShadowBlur));
    g.setColorAt(0, QColor(0, 0, 0, 128));
    g.setColorAt(inner, QColor(0, 0, 0, 128));
    g.setColorAt((inner + 1) / 2, QColor(0, 0, 0, 64));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawEllipse(c, r + kShadowBlur, r + kShadowBlur);
}

// An arc of 0.3 of a turn on a circle of radius `radius` about `centre`, starting `startDegrees`
// clockwise from 3 o'clock. It is drawn once per position, 4 degrees apart, into a cached image
// and copied into place: an image turned by the painter is resampled every frame, which costs
// more than the rest of a light together.
void drawArc(QPainter *p, const QPointF &centre, qreal radius, qreal width, const QColor &color, qreal startDegrees)
{
    constexpr int kSteps = 90;
    int step = int(std::lround(std::fmod(startDegrees, 360.0) / (360.0 / kSteps))) % kSteps;
    if (step < 0)
        step += kSteps;
    const qreal angle = step * (360.0 / kSteps);
    const qreal pad = width / 2 + 1;
    const QRectF target(centre.x() - radius - pad, centre.y() - radius - pad, 2 * (radius + pad), 2 * (radius + pad));
    const QString key = QStringLiteral("arc|") + QString::number(radius) + u'|' + QString::number(width) + u'|' +
                        colorKey(color) + u'|' + QString::number(step);
    drawCached(
        p, target, key,
        [&](QPainter *ip, const QRectF &r) {
            QPen pen(color, width);
            pen.setCapStyle(Qt::RoundCap);
            ip->setPen(pen);
            ip->setBrush(Qt::NoBrush);
            const QPointF c = r.center();
            ip->drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), qRound(-angle * 16),
                        qRound(-0.3 * 360 * 16));
        },
        arcCache());
}

// The symbol as a semibold one: at a light's size the thin strokes of an outline symbol blur into
// the disc and can hardly be told from it, so they are drawn a little heavier. A filled symbol
// ("….fill") has its weight already; made heavier its cut-outs would close.
void drawSymbol(QPainter *p, const QRectF &rect, const QString &name, const QColor &ink)
{
    if (name.endsWith(QLatin1StringView(".fill"))) {
        NamedSymbol::paint(p, rect, name, ink);
        return;
    }
    const qreal w = std::max(0.3, rect.width() / 30.0);
    for (const QPointF &o : {QPointF(-w, 0), QPointF(w, 0), QPointF(0, -w), QPointF(0, w)})
        NamedSymbol::paint(p, rect.translated(o), name, ink);
}

// The colour moved just far enough from what lies behind it to stand out by ratio. Worked out
// once per pair of colours: a light paints on every animation frame.
QColor standingOut(const QColor &ink, const std::optional<QColor> &behind, double ratio)
{
    if (!behind)
        return ink;
    struct Key {
        quint64 ink, behind;
        double ratio;
        bool operator==(const Key &) const = default;
    };
    thread_local QList<std::pair<Key, QColor>> known;
    const Key key{ink.rgba64(), behind->rgba64(), ratio};
    for (const auto &[k, c] : std::as_const(known))
        if (k == key)
            return c;
    const QColor c = SystemColors::legible(ink, *behind, ratio);
    if (known.size() >= 32)
        known.removeFirst();
    known.append({key, c});
    return c;
}

// The most of a pixel the symbol and the border of a disc at this place cover anywhere. A
// smoothed stroke thinner than a pixel, or one that falls between pixels, never shows its full
// colour: its colour has to make up for the part of a pixel it leaves to what lies behind.
// Measured once per symbol, size and place within a pixel.
struct Coverage {
    qreal symbol = 1;
    qreal border = 1;
};

void drawBorder(QPainter *p, const QRectF &disc, const QColor &color)
{
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(color, kBorderWidth));
    p->drawEllipse(disc.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2));
}

void drawSymbolIn(QPainter *p, const QRectF &disc, const QString &name, const QColor &ink)
{
    const qreal side = 0.46 * disc.width();
    drawSymbol(p, QRectF(disc.center().x() - side / 2, disc.center().y() - side / 2, side, side), name, ink);
}

qreal mostCovered(const QImage &image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(line[x]));
    }
    return most / 255.0;
}

Coverage coverageOf(const QString &name, const QRectF &localDisc, const QSize &logical, qreal dpr)
{
    thread_local QHash<QString, Coverage> known;
    const QString key = name + u'|' + QString::number(localDisc.x(), 'f', 3) + u'|' +
                        QString::number(localDisc.y(), 'f', 3) + u'|' + QString::number(localDisc.width(), 'f', 3) +
                        u'|' + QString::number(dpr);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const auto measure = [&](const std::function<void(QPainter *)> &draw) {
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(&ip);
        ip.end();
        return mostCovered(image);
    };
    Coverage c;
    c.symbol = measure([&](QPainter *ip) { drawSymbolIn(ip, localDisc, name, Qt::white); });
    c.border = measure([&](QPainter *ip) { drawBorder(ip, localDisc, Qt::white); });
    if (known.size() >= 256)
        known.clear();
    known.insert(key, c);
    return c;
}

// The colour to draw a mark in that covers at most `coverage` of a pixel over each of `under`,
// so that the pixel it covers most stands out from `against` by ratio: `wanted` where it does,
// else moved towards black (on a light ground) or white (on a dark one) only as far as needed,
// and as far as it goes where even that falls short.
QColor markInk(const QColor &wanted, std::initializer_list<QColor> under, const QColor &against, qreal coverage,
               double ratio)
{
    const auto weakest = [&](const QColor &c) {
        double least = 21;
        for (const QColor &u : under)
            least = std::min(
                least, SystemColors::contrast(SystemColors::over(SystemColors::withOpacity(c, coverage), u), against));
        return least;
    };
    return SymbolInk::movedUntil(wanted, against, ratio, weakest);
}

} // namespace

double StatusLight::wallSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceEpoch;
}

QColor StatusLight::stateColor(State shown, const std::optional<QColor> &readyTint, const StatusLightStyle &style)
{
    switch (shown) {
    case State::ready:
        return readyTint.value_or(style.readyColor);
    case State::busy:
        return style.busyColor;
    case State::problem:
        return style.problemColor;
    case State::attention:
        return style.attentionColor;
    }
    return style.readyColor;
}

QColor StatusLight::countColor(State shown, const std::optional<QColor> &readyTint, const StatusLightStyle &style)
{
    if (shown == State::busy && style.busyCountColor)
        return *style.busyCountColor;
    return stateColor(shown, readyTint, style);
}

QString StatusLight::pillText(int count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QString StatusLight::belowText(int count)
{
    return QLocale().toString(count);
}

bool StatusLight::ringTurns(const Face &face)
{
    const bool ringShows = face.ringOpacity ? *face.ringOpacity > 0 : face.state == State::busy;
    return ringShows && face.style.busyRing && !face.reduceMotion;
}

bool StatusLight::throbs(const Face &face)
{
    return face.state == State::problem && face.style.problemThrob && !face.reduceMotion;
}

QMarginsF StatusLight::margins(qreal diameter, const StatusLightStyle &style, int badge)
{
    followApplicationFont();
    const qreal r = diameter / 2;
    // The ring's shadow reaches furthest down; a pulse grows everything by 6 %.
    const qreal reach = style.busyRing ? kRingInset + kRingWidth / 2 + 3 + kShadowDrop : kShadowBlur + kShadowDrop;
    const qreal scale = style.problemThrob ? kMaxPulseScale : 1.0;
    const qreal around = std::ceil((r + reach) * scale - r + 0.5);
    QMarginsF m(around, around, around, around);
    // The alert pill (always top-trailing) and a count pill, at their widest ("99+").
    const QRectF disc(0, 0, diameter, diameter);
    const QRectF alert = topTrailingPill(disc, pillSize(QStringLiteral("99+"), diameter));
    m.setTop(std::max(m.top(), std::ceil(-alert.top() + 0.5)));
    m.setRight(std::max(m.right(), std::ceil(alert.right() - diameter + 0.5)));
    m.setLeft(std::max(m.left(), std::ceil(-alert.left() + 0.5)));
    if (style.badgePosition == StatusLightBadgePosition::bottomTrailing) {
        const QRectF pill = bottomTrailingPill(disc, pillSize(QStringLiteral("99+"), diameter));
        m.setBottom(std::max(m.bottom(), std::ceil(pill.bottom() - diameter + 0.5)));
    } else if (style.badgePosition == StatusLightBadgePosition::below && badge > 0) {
        const QRectF text = belowRect(disc, belowText(badge), style);
        m.setBottom(std::max(m.bottom(), std::ceil(text.bottom() - diameter + 0.5)));
        const qreal side = std::ceil(std::max(0.0, -text.left()) + 0.5);
        m.setLeft(std::max(m.left(), side));
        m.setRight(std::max(m.right(), side));
    }
    return m;
}

void StatusLight::paint(QPainter *p, const QRectF &disc, const Face &face, double wallSeconds)
{
    followApplicationFont();
    const StatusLightStyle &style = face.style;
    const qreal d = disc.width();
    const QColor fill = face.fill.value_or(style.fill);
    const QColor stateInk = face.color.value_or(stateColor(face.state, face.readyTint, style));
    // The busy ring lies on what is behind the light.
    const QColor color = standingOut(stateInk, face.backdrop, 3.0);
    const qreal ringOpacity = face.ringOpacity.value_or(face.state == State::busy ? 1.0 : 0.0);
    const bool ring = style.busyRing && ringOpacity > 0;
    // The ring turns clockwise once every 1.1 s; under reduce motion it stands still at 12 o'clock.
    const qreal ringStart = face.reduceMotion ? -90.0 : std::fmod(wallSeconds, kRingPeriod) / kRingPeriod * 360.0;

    // The pulse swings the light's size and its opacity, in steps.
    qreal scale = 1, opacity = 1;
    if (throbs(face)) {
        const double phase = std::fmod(wallSeconds, kPulsePeriod) / kPulsePeriod;
        const double x = std::round((std::sin(2 * M_PI * phase - M_PI / 2) + 1) / 2 * kPulseSteps) / kPulseSteps;
        scale = 0.93 + 0.13 * x;
        opacity = 0.62 + 0.38 * x;
    }
    // The disc grows and shrinks about its centre, drawn at its size rather than scaled as a
    // picture: a scaled picture is resampled, and its thin strokes lose their colour.
    const QRectF scaled(disc.center().x() - d * scale / 2, disc.center().y() - d * scale / 2, d * scale, d * scale);
    const qreal sd = scaled.width();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);

    if (style.shadow && ring) {
        // One soft, wider stroke under the ring stands in for its blurred shadow.
        p->setOpacity(opacity * ringOpacity);
        drawArc(p, scaled.center() + QPointF(0, kShadowDrop), sd / 2 + kRingInset * scale, kRingWidth + 2,
                QColor(0, 0, 0, 80), ringStart);
        p->setOpacity(1);
    }

    // Disc shadow, disc, symbol, border: the same picture every frame of a step.
    const qreal reach = kShadowBlur + kShadowDrop + 1;
    const QRectF body = scaled.adjusted(-reach, -reach, reach, reach);
    QColor symbolInk = stateInk, borderInk = stateInk, discFill = fill;
    if (face.backdrop) {
        // Where the light knows what lies behind it, the pulse fades the disc, and the symbol and
        // the border only as far as they keep standing out in every frame: the symbol from the
        // disc as text does (4.5:1; its strokes are thin), the border from the bar by 3:1.
        discFill = SystemColors::withOpacity(fill, opacity);
        const QColor behind = SystemColors::over(*face.backdrop, Qt::black);
        const QColor discColor = SystemColors::over(discFill, behind);
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QPointF frac = body.topLeft() - QPointF(std::floor(body.left()), std::floor(body.top()));
        const QSize logical(int(std::ceil(frac.x() + body.width())), int(std::ceil(frac.y() + body.height())));
        const Coverage coverage =
            coverageOf(face.systemImage, QRectF(frac + QPointF(reach, reach), scaled.size()), logical, dpr);
        const QColor faded = SystemColors::withOpacity(stateInk, opacity);
        symbolInk = markInk(SystemColors::over(faded, discColor), {discColor}, discColor, coverage.symbol, 4.5);
        borderInk = markInk(SystemColors::over(faded, behind), {discColor, behind}, behind, coverage.border, 3.0);
    } else {
        p->setOpacity(opacity);
    }
    const QString key = QStringLiteral("body|") + face.systemImage + u'|' + colorKey(borderInk) + u'|' +
                        colorKey(symbolInk) + u'|' + colorKey(discFill) + (style.shadow ? u'S' : u'-') +
                        QString::number(sd) + u'|' + QString::number(face.backdrop ? opacity : 1.0);
    drawCached(p, body, key, [&](QPainter *ip, const QRectF &r) {
        const QRectF localDisc = r.adjusted(reach, reach, -reach, -reach);
        if (face.backdrop)
            ip->setOpacity(opacity);
        if (style.shadow)
            drawDiscShadow(ip, localDisc);
        ip->setOpacity(1);
        ip->setPen(Qt::NoPen);
        ip->setBrush(discFill);
        ip->drawEllipse(localDisc);
        drawSymbolIn(ip, localDisc, face.systemImage, symbolInk);
        drawBorder(ip, localDisc, borderInk);
    });

    if (ring) {
        p->setOpacity(opacity * ringOpacity);
        drawArc(p, scaled.center(), sd / 2 + kRingInset * scale, kRingWidth, color, ringStart);
    }
    p->restore();

    // The badges stay out of the pulse.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    if (face.badge > 0) {
        switch (style.badgePosition) {
        case StatusLightBadgePosition::topTrailing:
        case StatusLightBadgePosition::bottomTrailing: {
            const QString text = pillText(face.badge);
            const QSizeF size = pillSize(text, d);
            const QRectF rect = style.badgePosition == StatusLightBadgePosition::topTrailing
                                    ? topTrailingPill(disc, size)
                                    : bottomTrailingPill(disc, size);
            drawPill(p, rect, text, stateInk, style.badgeText, d);
            break;
        }
        case StatusLightBadgePosition::below: {
            const QString text = belowText(face.badge);
            p->setFont(belowFont(d).font);
            const QColor ink = face.state == State::busy && style.busyCountColor ? *style.busyCountColor : stateInk;
            p->setPen(standingOut(ink, face.backdrop, 4.5));
            p->drawText(belowRect(disc, text, style), Qt::AlignCenter | Qt::TextDontClip, text);
            break;
        }
        case StatusLightBadgePosition::hidden:
            break;
        }
    }
    if (face.alert > 0) {
        const QString text = pillText(face.alert);
        drawPill(p, topTrailingPill(disc, pillSize(text, d)), text, style.problemColor, Qt::white, d);
    }
    p->restore();
}
