/*
 * Shows thumbnails by id in a wrapping icon list whose cells adapt to the width. relayout() turns
 * the width, spacing and cell limits into a column count and a grid slot, and runs again on
 * resize, on new items and after setters that affect geometry. Layout and scrolling queue one
 * visibility check, which requests thumbnails for ids that have just come into view, and
 * thumbnailReady() repaints a cell once its image exists. Images, captions, selection and overlays
 * are fetched through callbacks at paint time.
 */
#include "PhotoGrid.h"

#include "PhotoGridDelegate.h"
#include "PhotoGridModel.h"
#include "PhotoPaint.h"
#include "ReduceMotion.h"
#include "TextStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

namespace {
constexpr int kCaptionGap = 6;

QFont gridCaptionFont(const QFont &base)
{
    return textStyleFont(TextStyle::caption, base);
}

// A column count from a quotient that may be anything: at least one.
int wholeColumns(qreal quotient)
{
    // A cell size and spacing that add up to zero give infinity or NaN here. The range is tested
    // before the cast because converting a double that does not fit an int is undefined.
    if (!std::isfinite(quotient) || quotient < 1)
        return 1;
    if (quotient >= qreal(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(quotient);
}
} // namespace

// Sizing with an upper limit: there are no more columns than items, and cells stop growing at the
// maximum. Width 1000, spacing 10, limits 100 and 200 and 3 items: 1010 / 110 allows 9 columns, 3
// are used, each could be 326.7 wide but is held at 200, and the total is 20 + 600 = 620.
PhotoGrid::Columns PhotoGrid::measuredColumns(qreal width, qreal spacing, qreal minimum, qreal maximum, int itemCount)
{
    // n cells have only n - 1 gaps, so one spacing is added to the width to make each column cost
    // exactly minimum + spacing.
    const qreal fit = (width + spacing) / (minimum + spacing);
    const int n = std::min(std::max(itemCount, 1), wholeColumns(fit));
    qreal cell = std::min((width - (n - 1) * spacing) / n, maximum);
    if (!std::isfinite(cell) || cell < 0)
        cell = 0;
    return {n, cell, (n - 1) * spacing + n * cell};
}

// Sizing without an upper limit: as many columns as fit at the minimum, and unless the size is
// fixed they share what is left. Width 350, spacing 10 and minimum 100 give 3 columns of 110, or
// of 100 when fixed. The item count plays no part, so a few items keep the size they would have in
// a full row. A width below the minimum still gives one column at the minimum size.
PhotoGrid::Columns PhotoGrid::adaptiveColumns(qreal width, qreal spacing, qreal minimum, bool fixed)
{
    const int n = wholeColumns((width + spacing) / (minimum + spacing));
    qreal cell = fixed ? minimum : std::max(minimum, (width - (n - 1) * spacing) / n);
    if (!std::isfinite(cell) || cell < 0)
        cell = 0;
    return {n, cell, (n - 1) * spacing + n * cell};
}

PhotoGrid::PhotoGrid(ThumbnailFor thumbnailFor, ItemAction requestThumbnail, QWidget *parent)
    : QListView(parent)
    , m_model(new PhotoGridModel(this))
    , m_thumbnailFor(std::move(thumbnailFor))
    , m_requestThumbnail(std::move(requestThumbnail))
{
    setObjectName(QStringLiteral("photoGrid"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static); // after the view mode, which resets it
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0); // the grid size carries the spacing
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() subtracts the bar's width whether or not there is anything to scroll; a bar that
    // came and went would change the columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setItemDelegate(new PhotoGridDelegate(this));
    setModel(m_model);
    verticalScrollBar()->setSingleStep(24);

    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, [this] {
        // The pending id is emptied before the callback runs, so a callback that acts on the grid
        // finds no tap waiting.
        const QString id = std::exchange(m_pendingTap, QString());
        if (m_onTap && !id.isEmpty())
            m_onTap(id);
    });
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(250);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
    // Comes last because it needs the model and the scroll bar policy in place.
    relayout();
}

PhotoGrid::~PhotoGrid() = default;

void PhotoGrid::setItems(const QStringList &ids)
{
    m_model->setIds(ids);
    m_inView.clear(); // a new list: every cell in view asks again
    // The item count can change the number of columns when a maximum size is set, so new ids need
    // a new layout.
    relayout();
    scheduleVisibilityCheck();
}

QStringList PhotoGrid::items() const
{
    return m_model->ids();
}

// Defines one setter for each property. relayoutToo is true for values that relayout() reads,
// which includes the caption because it adds height to every slot; the others change only what is
// painted inside a cell, so a repaint is enough.
#define VELL_GRID_SETTER(name, member, type, relayoutToo)                                                              \
    void PhotoGrid::name(type value)                                                                                   \
    {                                                                                                                  \
        member = std::move(value);                                                                                     \
        if (relayoutToo)                                                                                               \
            relayout();                                                                                                \
        viewport()->update();                                                                                          \
    }
VELL_GRID_SETTER(setMinimumCellSize, m_minimum, qreal, true)
VELL_GRID_SETTER(setMaximumCellSize, m_maximum, std::optional<qreal>, true)
VELL_GRID_SETTER(setFixedCellSize, m_fixed, bool, true)
VELL_GRID_SETTER(setCellSpacing, m_spacing, qreal, true)
VELL_GRID_SETTER(setAspectRatio, m_aspect, std::optional<qreal>, true)
VELL_GRID_SETTER(setCaption, m_caption, Caption, true)
VELL_GRID_SETTER(setCornerRadius, m_cornerRadius, qreal, false)
VELL_GRID_SETTER(setCellContentMode, m_contentMode, PhotoGridContentMode, false)
VELL_GRID_SETTER(setImagePadding, m_padding, qreal, false)
VELL_GRID_SETTER(setCellStyle, m_style, PhotoGridCellStyle, false)
VELL_GRID_SETTER(setIsSelected, m_isSelected, ItemFlag, false)
VELL_GRID_SETTER(setOnTap, m_onTap, ItemAction, false)
VELL_GRID_SETTER(setOnDoubleTap, m_onDoubleTap, ItemAction, false)
VELL_GRID_SETTER(setCellOverlay, m_overlay, CellPainter, false)
VELL_GRID_SETTER(setDecorateCell, m_decorate, DecorateCell, false)
#undef VELL_GRID_SETTER

void PhotoGrid::setIncludesScrollView(bool includes)
{
    if (includes == m_includesScrollView)
        return;
    m_includesScrollView = includes;
    setVerticalScrollBarPolicy(includes ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    relayout();
}

void PhotoGrid::setScrollToTopTrigger(int value)
{
    if (value == m_scrollTrigger)
        return;
    // Only a change of value scrolls, and the value is stored even when no scroll can happen. A
    // request made while the grid is empty is therefore dropped, not carried out once items
    // arrive.
    m_scrollTrigger = value;
    if (!m_includesScrollView || m_model->rowCount() == 0)
        return;
    m_scrollAnimation->stop();
    // With reduced motion, or while hidden, the jump is immediate. The running animation was
    // stopped first, or it would go on moving the bar afterwards.
    if (ReduceMotion::enabled() || !isVisible()) {
        verticalScrollBar()->setValue(0);
        return;
    }
    m_scrollAnimation->setStartValue(verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

void PhotoGrid::thumbnailReady(const QString &id)
{
    // The id may have left the list while its image was loading; it then has no row and is
    // ignored.
    const int row = m_model->row(id);
    if (row >= 0)
        update(m_model->index(row));
}

// Room for the gap and two lines, reserved in every slot as soon as a caption callback is set,
// even for ids without text, so that rows keep one height.
int PhotoGrid::captionHeight() const
{
    if (!m_caption)
        return 0;
    return kCaptionGap + 2 * QFontMetrics(gridCaptionFont(font())).lineSpacing();
}

// Works from contentsRect(), which the viewport margins set below do not alter, so a resize caused
// by those margins computes the same values again and settles. With 500 px outside, an inset of
// 11, spacing 10 and minimum 100, 478 px are available: 4 columns of 112 make slots of 122, 489 px
// are used, and the margins become 5 and 6.
void PhotoGrid::relayout()
{
    const int inset = m_includesScrollView ? style()->pixelMetric(QStyle::PM_LayoutLeftMargin) : 0;
    const int scrollBar = m_includesScrollView ? verticalScrollBar()->sizeHint().width() : 0;
    const int outer = std::max(1, contentsRect().width() - scrollBar);
    const qreal available = std::max(1, outer - 2 * inset);
    m_columns = m_maximum ? measuredColumns(available, m_spacing, m_minimum, *m_maximum, m_model->rowCount())
                          : adaptiveColumns(available, m_spacing, m_minimum, m_fixed);
    const int n = m_columns.count;
    // Each grid slot holds a cell and one spacing (half on each side of the cell).
    int slot = std::max(1, int(std::floor(m_columns.cellWidth + m_spacing)));
    // Rounding and the minimum cell size can make the row wider than the view. The slot then
    // shrinks so that the computed columns still fit. The product is taken in 64 bits because the
    // column count can be as large as an int.
    if (qint64(n) * slot + 1 > outer)
        slot = std::max(1, (outer - 1) / n);
    const qint64 used = qint64(n) * slot + 1;
    const int left = int(std::max<qint64>(0, (outer - used) / 2));
    const int right = int(std::max<qint64>(0, outer - used - left));
    qreal aspect = m_aspect.value_or(1);
    if (!std::isfinite(aspect) || aspect <= 0)
        aspect = 1;
    // The cell is measured again from the whole-pixel slot, so the height follows the width that
    // is really drawn.
    const qreal cell = std::max<qreal>(0, slot - m_spacing);
    const int height = std::max(1, int(std::ceil(cell / aspect + captionHeight() + m_spacing)));
    setViewportMargins(left, 0, right, 0);
    // Setting the grid size makes the list lay out its items again, so an unchanged size is
    // skipped.
    if (gridSize() != QSize(slot, height))
        setGridSize(QSize(slot, height));
    scheduleVisibilityCheck();
}

// The slot without half a spacing on each side and without the caption below. paintCell() applies
// the same insets to the rectangle it is given, so the two must change together.
QRectF PhotoGrid::cellSpace(int row) const
{
    const QRect slot = visualRect(m_model->index(row));
    const qreal half = m_spacing / 2;
    return QRectF(slot).adjusted(half, half, -half, -half - captionHeight());
}

PhotoGridCell::Params PhotoGrid::cellParams(const QString &id) const
{
    PhotoGridCell::Params params;
    params.thumbnail = m_thumbnailFor ? m_thumbnailFor(id) : QImage();
    params.cornerRadius = m_cornerRadius;
    params.aspectRatio = m_aspect;
    params.contentMode = m_contentMode;
    params.imagePadding = m_padding;
    params.style = m_style;
    params.selected = m_isSelected && m_isSelected(id);
    // The id is captured by value because the painter calls this later, after the caller's
    // reference may have ended.
    if (m_overlay)
        params.overlay = [this, id](QPainter &p, const QRectF &cell) { m_overlay(p, cell, id); };
    return params;
}

void PhotoGrid::paintCell(QPainter &p, const QRect &gridRect, const QString &id) const
{
    const qreal half = m_spacing / 2;
    const QRectF space = QRectF(gridRect).adjusted(half, half, -half, -half - captionHeight());
    const QPalette pal = palette();
    // The cell and its caption form one step, so a decorator can paint before or after it, change
    // the painter around it, or leave it out.
    const auto drawCell = [&] {
        PhotoGridCell::paint(p, space, cellParams(id), pal);
        if (!m_caption)
            return;
        const std::optional<QString> text = m_caption(id);
        if (!text || text->isEmpty())
            return;
        // The caption hangs from the cell's real bottom edge, which lies above the bottom of the
        // space when the aspect ratio makes the cell shorter.
        const QRectF cell = PhotoGridCell::cellRect(space, m_aspect);
        const QFont font = gridCaptionFont(p.font());
        const QRectF lines(space.left(), cell.bottom() + kCaptionGap, space.width(),
                           2 * QFontMetrics(font).lineSpacing());
        p.save();
        p.setFont(font);
        p.setPen(pal.color(QPalette::Text));
        // Text longer than the two reserved lines is cut here instead of running into the row
        // below. Intersecting keeps the clip already set by the caller.
        p.setClipRect(lines, Qt::IntersectClip);
        // drawText never reads markup: outside names stay plain text.
        p.drawText(lines, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, *text);
        p.restore();
    };
    if (m_decorate)
        m_decorate(p, space, id, drawCell);
    else
        drawCell();
}

// Computes the rows from the scroll position instead of testing each item. With slots 100 high, 4
// columns, a viewport of 300 and a scroll of 250, the lines are 250 / 100 = 2 to 549 / 100 = 5, so
// the rows are 8 to 23, cut off at the item count. A partly visible line counts. A hidden grid
// reports none and so requests nothing.
QList<int> PhotoGrid::visibleRows() const
{
    const int count = m_model->rowCount();
    const int rowHeight = gridSize().height();
    if (count == 0 || rowHeight <= 0 || !isVisible())
        return {};
    const QRect first = visualRect(m_model->index(0));
    const int n = std::max(1, m_columns.count);
    // The first item moves up as the list scrolls, so its negated top is the scroll distance.
    const int top = -first.top();
    const int firstLine = std::max(0, top / rowHeight);
    const int lastLine = std::max(0, (top + viewport()->height() - 1) / rowHeight);
    QList<int> rows;
    const qint64 end = std::min<qint64>(count, (qint64(lastLine) + 1) * n);
    for (qint64 r = qint64(firstLine) * n; r < end; ++r)
        rows.append(int(r));
    return rows;
}

// Many scroll steps and layouts within one pass of the event loop share a single check. It is
// queued so that it runs after the current change is finished.
void PhotoGrid::scheduleVisibilityCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QMetaObject::invokeMethod(this, &PhotoGrid::checkVisibility, Qt::QueuedConnection);
}

void PhotoGrid::checkVisibility()
{
    // Cleared first, so a thumbnail callback that changes the grid can queue another check.
    m_checkPending = false;
    QSet<QString> now;
    const QStringList &ids = m_model->ids();
    QStringList arriving;
    for (int row : visibleRows()) {
        const QString &id = ids.at(row);
        now.insert(id);
        if (!m_inView.contains(id))
            arriving.append(id);
    }
    // The set is replaced before any request goes out, so the callbacks see the new state. An id
    // that scrolls away drops out of it and is requested again on its return.
    m_inView = now;
    if (m_requestThumbnail)
        for (const QString &id : arriving)
            m_requestThumbnail(id);
}

void PhotoGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

void PhotoGrid::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleVisibilityCheck();
}

QString PhotoGrid::idAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.data(PhotoGridModel::IdRole).toString() : QString();
}

void PhotoGrid::mousePressEvent(QMouseEvent *event)
{
    // The base class is not called, so the list starts no selection or drag of its own. Any button
    // but the left stores an empty id, which cannot lead to a tap.
    m_pressedId = event->button() == Qt::LeftButton ? idAt(event->position().toPoint()) : QString();
    event->accept();
}

void PhotoGrid::mouseMoveEvent(QMouseEvent *event)
{
    event->accept(); // no rubber band, no drag
}

void PhotoGrid::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QString pressed = std::exchange(m_pressedId, QString());
    // A double click is followed by one more release, which must not count as a tap. The flag is
    // read and cleared before the button test, so it is used up by whichever release comes next.
    if (std::exchange(m_afterDoubleClick, false) || event->button() != Qt::LeftButton)
        return;
    const QString id = idAt(event->position().toPoint());
    // Press and release must hit the same id; sliding off the cell cancels the tap.
    if (id.isEmpty() || id != pressed)
        return;
    // The delay is paid only when a double tap handler exists; otherwise the tap is reported at
    // once.
    if (m_onDoubleTap) {
        // Wait: this click may be the first of a double click.
        m_pendingTap = id;
        m_singleTap.start(QApplication::doubleClickInterval());
    } else if (m_onTap) {
        m_onTap(id);
    }
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Drops the tap left waiting by the first click, so a double click reports only the double
    // tap.
    m_singleTap.stop();
    m_pendingTap.clear();
    m_afterDoubleClick = true;
    const QString id = idAt(event->position().toPoint());
    if (m_onDoubleTap && !id.isEmpty())
        m_onDoubleTap(id);
}
