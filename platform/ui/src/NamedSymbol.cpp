#include "NamedSymbol.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

const QString kFallback = QStringLiteral("question-circle");

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        QFile f(QStringLiteral(":/vell/symbols.tsv"));
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = f.readAll().split('\n');
            for (const QByteArray &line : lines) {
                const QList<QByteArray> cols = line.trimmed().split('\t');
                if (cols.size() == 2 && !cols[0].isEmpty())
                    m.insert(QString::fromUtf8(cols[0]), QString::fromUtf8(cols[1]));
            }
        }
        return m;
    }();
    return map;
}

QString pathOf(const QString &file)
{
    return QStringLiteral(":/vell/symbols/%1.svg").arg(file);
}

// Rendered, tinted pixmaps: views repaint often (a turning ring repaints its symbol every
// frame), and an SVG parse per paint would cost more than the rest of the light.
struct PixmapCache {
    QMutex mutex;
    QCache<QString, QPixmap> cache{4 * 1024 * 1024}; // cost in bytes
};

PixmapCache &pixmapCache()
{
    static PixmapCache c;
    return c;
}

QImage render(const QString &name, QSize devicePixels, const QColor &color)
{
    QSvgRenderer renderer(NamedSymbol::resourcePath(name));
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid() || devicePixels.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSizeF svg = renderer.defaultSize();
    if (svg.isEmpty())
        svg = QSizeF(16, 16);
    const QSizeF fitted = svg.scaled(QSizeF(devicePixels), Qt::KeepAspectRatio);
    const QRectF target((devicePixels.width() - fitted.width()) / 2.0, (devicePixels.height() - fitted.height()) / 2.0,
                        fitted.width(), fitted.height());
    renderer.render(&p, target);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

} // namespace

bool NamedSymbol::exists(const QString &name)
{
    const auto it = table().constFind(name);
    return it != table().constEnd() && QFile::exists(pathOf(*it));
}

QStringList NamedSymbol::names()
{
    QStringList out = table().keys();
    out.sort();
    return out;
}

QString NamedSymbol::resourcePath(const QString &name)
{
    const auto it = table().constFind(name);
    if (it != table().constEnd() && QFile::exists(pathOf(*it)))
        return pathOf(*it);
    return pathOf(kFallback);
}

QPixmap NamedSymbol::pixmap(const QString &name, int side, const QColor &color, qreal dpr)
{
    if (side <= 0 || !std::isfinite(dpr) || dpr <= 0)
        return {};
    const int px = qMax(1, qRound(side * dpr));
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(px).arg(color.rgba()).arg(dpr);
    PixmapCache &c = pixmapCache();
    {
        QMutexLocker lock(&c.mutex);
        if (const QPixmap *hit = c.cache.object(key))
            return *hit;
    }
    QPixmap pm = QPixmap::fromImage(render(name, QSize(px, px), color));
    pm.setDevicePixelRatio(dpr);
    QMutexLocker lock(&c.mutex);
    c.cache.insert(key, new QPixmap(pm), px * px * 4);
    return pm;
}

void NamedSymbol::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    if (!painter || rect.isEmpty())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qreal side = qMin(rect.width(), rect.height());
    // Whole device pixels keep the strokes sharp; fractional sides draw scaled.
    const int logical = qMax(1, qRound(side));
    const QPixmap pm = pixmap(name, logical, color, dpr);
    const QRectF target(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    painter->drawPixmap(target, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

QIcon NamedSymbol::icon(const QString &name, const QColor &color)
{
    QIcon icon;
    for (int side : {16, 22, 32, 48})
        icon.addPixmap(pixmap(name, side, color, 1.0));
    return icon;
}
