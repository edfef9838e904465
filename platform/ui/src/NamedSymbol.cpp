#include "NamedSymbol.h"

#include <QAbstractButton>
#include <QCache>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>
#include <QVariant>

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

// Keeps one widget's symbol in the ink of the widget's palette in force. A child of the widget,
// so it goes with it; it draws again on every change of the palette (which Qt sends for a new
// application palette too) and of the screen (another pixel ratio), unless the widget has been
// given another picture since.
class SymbolFollower : public QObject {
    static constexpr const char *kProperty = "vellNamedSymbolFollower";

public:
    explicit SymbolFollower(QWidget *widget) : QObject(widget), m_widget(widget)
    {
        widget->setProperty(kProperty, QVariant::fromValue<QObject *>(this));
        widget->installEventFilter(this);
    }

    static SymbolFollower *of(QWidget *widget)
    {
        // Only this class sets the property, and its value is the widget's own child.
        if (auto *f = widget->property(kProperty).value<QObject *>())
            return static_cast<SymbolFollower *>(f);
        return new SymbolFollower(widget);
    }

    void follow(const QString &name, int side, const NamedSymbol::Ink &ink)
    {
        m_name = name;
        m_side = side;
        m_ink = ink;
        m_following = true;
        draw();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && m_following &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ScreenChangeInternal)) {
            if (shownKey() == m_drawnKey)
                draw();
            else
                m_following = false; // someone else's picture: leave it
        }
        return false;
    }

private:
    qint64 shownKey() const
    {
        if (auto *button = qobject_cast<QAbstractButton *>(m_widget))
            return button->icon().cacheKey();
        if (auto *label = qobject_cast<QLabel *>(m_widget))
            return label->pixmap().cacheKey();
        return 0;
    }

    void draw()
    {
        // The colours of an enabled widget, whatever the widget's state when the palette
        // changes: the style greys the icon of a disabled button itself.
        QPalette palette = m_widget->palette();
        palette.setCurrentColorGroup(QPalette::Active);
        const QColor color = m_ink ? m_ink(palette) : palette.color(QPalette::WindowText);
        if (auto *button = qobject_cast<QAbstractButton *>(m_widget))
            button->setIcon(NamedSymbol::icon(m_name, color));
        else if (auto *label = qobject_cast<QLabel *>(m_widget))
            label->setPixmap(NamedSymbol::pixmap(m_name, m_side, color, label->devicePixelRatioF()));
        m_drawnKey = shownKey();
    }

    QWidget *m_widget;
    QString m_name;
    int m_side = 0;
    NamedSymbol::Ink m_ink;
    bool m_following = false;
    qint64 m_drawnKey = 0;
};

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

NamedSymbol::Ink NamedSymbol::ink(QPalette::ColorRole role)
{
    return [role](const QPalette &palette) { return palette.color(role); };
}

void NamedSymbol::setIcon(QAbstractButton *button, const QString &name, const Ink &ink)
{
    if (button)
        SymbolFollower::of(button)->follow(name, 0, ink);
}

void NamedSymbol::setPixmap(QLabel *label, const QString &name, int side, const Ink &ink)
{
    if (label)
        SymbolFollower::of(label)->follow(name, side, ink);
}
