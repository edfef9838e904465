/*
 * Keeps one picture slot per row key for an item view and fills the slots in the background.
 * image() returns at once what the slot holds, possibly a null image; when the load arrives, the
 * slot is updated and the row repainted. With a settle time, a load starts only after its row has
 * been wanted that long. Sweeps drop the slots of rows outside the viewport and cancel their
 * loads. paint() stands apart from the slots and draws a given picture, or a fallback symbol, in a
 * rounded square.
 */
#include "QN7Thumbnail.h"

#include "NamedSymbol.h"
#include "SystemColors.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace {
qint64 monotonicMs()
{
    // Started on the first call and shared by all callers, so wantedMs and the due times are read
    // from one clock.
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}
} // namespace

QN7Thumbnail::QN7Thumbnail(QAbstractItemView *view, int settleMs)
    : QObject(view)
    , m_view(view)
    , m_sweepTimer(new QTimer(this))
    , m_settleTimer(new QTimer(this))
    , m_settleMs(std::max(0, settleMs))
{
    m_sweepTimer->setSingleShot(true);
    m_sweepTimer->setInterval(50);
    connect(m_sweepTimer, &QTimer::timeout, this, &QN7Thumbnail::sweep);
    m_settleTimer->setSingleShot(true);
    // A coarse timer may fire a few percent early, which would find the row not yet due and need
    // another round.
    m_settleTimer->setTimerType(Qt::PreciseTimer);
    connect(m_settleTimer, &QTimer::timeout, this, &QN7Thumbnail::startSettled);
    auto later = [this] { sweepSoon(); };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
}

QN7Thumbnail::~QN7Thumbnail()
{
    // The requests are held by the shared loads as well, so they have to be withdrawn or a worker
    // could go on decoding for nobody.
    for (Slot &s : m_slots)
        s.ticket.cancel();
}

QImage QN7Thumbnail::image(const QModelIndex &index, const QString &rowKey, const QString &path, qreal side,
                           qreal scale)
{
    const int pixels = QN7Thumbnails::pixelSize(side, scale);
    auto it = m_slots.find(rowKey);
    // A load dropped for lack of room (cancelled by no one here) is asked for again.
    if (it != m_slots.end() && it->path == path && it->pixels == pixels &&
        (it->loaded || !it->started || !it->ticket.isCancelled())) {
        // The row may have moved since it was first asked for; the repaint on arrival uses this
        // index.
        it->index = index;
        return it->image;
    }
    QImage previous;
    if (it != m_slots.end()) {
        // The row shows another file (or size): its old load is stale. The old picture stays
        // until the new one arrives.
        it->ticket.cancel();
        previous = it->image;
    }
    Slot slot;
    slot.index = index;
    slot.path = path;
    slot.pixels = pixels;
    slot.side = side;
    slot.scale = scale;
    slot.image = previous;
    slot.wantedMs = monotonicMs();
    // The ticket has to land in the stored slot, not in the local copy, or a sweep could not
    // cancel the load.
    Slot &kept = *m_slots.insert(rowKey, slot);
    // A settle time of 0 loads at once. Otherwise the first waiting row starts the timer and later
    // rows leave it running; startSettled() starts it again for those not yet due.
    if (m_settleMs == 0)
        startLoad(rowKey, kept);
    else if (!m_settleTimer->isActive())
        m_settleTimer->start(m_settleMs);
    sweepSoon();
    return previous;
}

void QN7Thumbnail::startLoad(const QString &rowKey, Slot &slot)
{
    slot.started = true;
    ++m_loadsStarted;
    const QString path = slot.path;
    const int pixels = slot.pixels;
    slot.ticket =
        QN7Thumbnails::image(path, slot.side, slot.scale, this, [this, rowKey, path, pixels](const QImage &image) {
            // Looked up again by key, since the slot may have been swept or replaced while the
            // load ran. A picture for another file or size is ignored.
            auto s = m_slots.find(rowKey);
            if (s == m_slots.end() || s->path != path || s->pixels != pixels)
                return;
            s->image = image;
            // Set for a null image too, so a file that gave no picture is not asked for again
            // while its slot lives.
            s->loaded = true;
            if (!m_view || !s->index.isValid())
                return;
            if (m_repaint)
                m_repaint(s->index);
            else
                m_view->viewport()->update(m_view->visualRect(s->index));
        });
}

// Rows that left the viewport meanwhile are swept first, so only rows still in view load.
void QN7Thumbnail::startSettled()
{
    sweep();
    const qint64 now = monotonicMs();
    qint64 nextDue = -1;
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (it->started)
            continue;
        // With a settle time of 150 ms and rows wanted at 1000 and 1100, the timer fires at 1150:
        // the first row loads, the second is due at 1250, and the timer is started again for 100
        // ms.
        const qint64 due = it->wantedMs + m_settleMs;
        if (due <= now)
            startLoad(it.key(), *it);
        else if (nextDue < 0 || due < nextDue)
            nextDue = due;
    }
    if (nextDue >= 0)
        m_settleTimer->start(int(nextDue - now));
}

// At most one sweep per interval while a scroll goes on, not one after it stops: a fast scroll
// would otherwise keep every row it passed, with its picture and its load, until it ends.
void QN7Thumbnail::sweepSoon()
{
    if (!m_sweepTimer->isActive())
        m_sweepTimer->start();
}

void QN7Thumbnail::sweep()
{
    if (!m_view)
        return;
    const QRect viewport = m_view->viewport()->rect();
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        // An index that has become invalid is looked up again by row key if m_locate is set. If it
        // is still invalid, the slot goes like one out of view.
        if (!it->index.isValid() && m_locate)
            it->index = m_locate(it.key());
        if (!it->index.isValid() || !m_view->visualRect(it->index).intersects(viewport)) {
            it->ticket.cancel();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
}

// Counts slots without a result yet, including those still waiting out the settle time.
int QN7Thumbnail::loadsPending() const
{
    int n = 0;
    for (const Slot &s : m_slots)
        n += s.loaded ? 0 : 1;
    return n;
}

void QN7Thumbnail::paint(QPainter *p, const QRectF &square, const QImage &image, const QString &fallbackIcon,
                         const QPalette &palette)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(square, 5, 5);
    p->setClipPath(clip, Qt::IntersectClip);
    if (!image.isNull()) {
        // Fill the square, aspect kept, overflow cut.
        const QSizeF size = image.deviceIndependentSize();
        // The larger ratio fills the square: an 80 × 60 picture in a 40 × 40 square gets k = 0.667
        // and is drawn about 53 × 40, with the clip cutting some 6.7 from each side.
        const qreal k = std::max(square.width() / size.width(), square.height() / size.height());
        const QSizeF drawn = size * k;
        p->drawImage(QRectF(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height()),
                     image);
    } else {
        p->fillRect(square, SystemColors::withOpacity(SystemColors::secondary(palette), 0.10));
        const qreal icon = std::min(square.width(), square.height()) * 0.5;
        NamedSymbol::paint(p, QRectF(square.center().x() - icon / 2, square.center().y() - icon / 2, icon, icon),
                           fallbackIcon, SystemColors::secondary(palette));
    }
    p->restore();
}
