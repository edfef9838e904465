/*
 * Shows one photo page with a toolbar, a zoomable photo area and an information drawer. The view
 * does not change pages itself: buttons, keys and swipes end in goPrevious() or goNext(), which
 * call the page's callbacks, and a new page arrives through setPage(). applyPage() then hands the
 * page to the buttons, key handler, area and drawer, so all of them must exist before the
 * constructor calls it last.
 */
#include "PhotoDetailView.h"

#include "ArrowKeyNavigationModifier.h"
#include "DetailWindowResizer.h"
#include "NamedSymbol.h"
#include "PhotoDetailArea.h"
#include "PhotoDetailDrawer.h"
#include "PhotoPaint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

PhotoDetailView::PhotoDetailView(const Page &page, bool initialDrawerExpanded, const PreviewFactory &makePreview,
                                 QWidget *parent)
    : QWidget(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("photoDetailView"));
    setMinimumSize(420, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    m_area = new PhotoDetailArea(this);
    layout->addWidget(m_area, 1);
    m_drawer = new PhotoDetailDrawer(initialDrawerExpanded, this);
    layout->addWidget(m_drawer);

    connect(m_area, &PhotoDetailArea::swipeEnded, this, &PhotoDetailView::pageSwipeEnded);
    m_keys = new ArrowKeyNavigationModifier(
        this, [this] { goPrevious(); }, [this] { goNext(); }, [this] { dismiss(); });
    new DetailWindowResizer(this);
    // The first page appears in place; only a later change of index slides.
    applyPage(makePreview, false);
}

QWidget *PhotoDetailView::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("detailToolbar"));
    m_toolbar->setAutoFillBackground(true);
    m_toolbar->installEventFilter(this); // a drag on its empty space moves the window
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(12, 10, 12, 10);

    m_navGroup = new QWidget(m_toolbar);
    auto *nav = new QHBoxLayout(m_navGroup);
    nav->setContentsMargins(0, 0, 0, 0);
    const auto arrow = [this](const QString &symbol, const QString &name, const QString &tip) {
        auto *b = new QToolButton(m_navGroup);
        b->setObjectName(name);
        NamedSymbol::setIcon(b, symbol, NamedSymbol::ink(QPalette::ButtonText));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(44, 44);
        b->setAutoRaise(true);
        // A button that took focus on a click would receive the key presses meant for the view.
        b->setFocusPolicy(Qt::NoFocus); // the arrow keys belong to the view
        b->setToolTip(tip);
        return b;
    };
    m_previous = arrow(QStringLiteral("chevron.left"), QStringLiteral("previousButton"), tr("Previous photo"));
    m_next = arrow(QStringLiteral("chevron.right"), QStringLiteral("nextButton"), tr("Next photo"));
    m_counter = new QLabel(m_navGroup);
    m_counter->setObjectName(QStringLiteral("counter"));
    QPalette pal = m_counter->palette();
    pal.setColor(QPalette::WindowText, PhotoPaint::secondary(palette()));
    m_counter->setPalette(pal);
    nav->addWidget(m_previous);
    nav->addWidget(m_counter);
    nav->addWidget(m_next);
    connect(m_previous, &QToolButton::clicked, this, &PhotoDetailView::goPrevious);
    connect(m_next, &QToolButton::clicked, this, &PhotoDetailView::goNext);

    m_done = new QPushButton(tr("Done"), m_toolbar);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFocusPolicy(Qt::NoFocus);
    // In a dialog, an auto-default button would also be pressed by Return.
    m_done->setAutoDefault(false);
    // Escape is the key handler's alone: a shortcut here as well would dismiss twice.
    connect(m_done, &QPushButton::clicked, this, &PhotoDetailView::dismiss);

    row->addWidget(m_navGroup);
    row->addStretch(1);
    row->addWidget(m_done);
    return m_toolbar;
}

bool PhotoDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // A system move needs the native window, which is null until it has been created. In that
    // case, and for other mouse buttons, the press takes its normal course.
    if (watched == m_toolbar && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The index is compared before m_page is overwritten. A page with the same index is a refresh, for
// example with fuller information, and keeps the zoom; a different index resets the zoom and
// slides the new preview in.
void PhotoDetailView::setPage(const Page &page, const PreviewFactory &makePreview)
{
    const bool moved = page.currentIndex != m_page.currentIndex;
    m_page = page;
    if (moved)
        m_area->resetZoom();
    applyPage(makePreview, moved);
}

void PhotoDetailView::applyPage(const PreviewFactory &makePreview, bool slide)
{
    m_navGroup->setVisible(m_page.totalCount > 0);
    // Without a display number the zero-based index is shifted by one, so index 0 of 12 reads "1
    // of 12".
    const int number = m_page.displayNumber.value_or(m_page.currentIndex + 1);
    m_counter->setText(tr("%1 of %2").arg(number).arg(m_page.totalCount));
    m_previous->setEnabled(m_page.canGoPrevious);
    m_next->setEnabled(m_page.canGoNext);
    m_keys->setCanGoPrevious(m_page.canGoPrevious);
    m_keys->setCanGoNext(m_page.canGoNext);
    // An empty factory gives a null preview. The direction is the one stored by the last
    // goPrevious() or goNext().
    m_area->setPreview(makePreview ? makePreview() : nullptr, slide, m_goingForward);
    m_area->setRaw(m_page.info.isRaw, m_page.info.dimensions);
    m_drawer->setInfo(m_page.info);
}

// The direction is stored before the callback, because the callback may call setPage() at once and
// the slide reads it there. canGoPrevious is not tested here: the button is disabled by it and the
// swipe handler checks it before calling.
void PhotoDetailView::goPrevious()
{
    m_goingForward = false;
    if (m_page.onPrevious)
        m_page.onPrevious();
}

void PhotoDetailView::goNext()
{
    m_goingForward = true;
    if (m_page.onNext)
        m_page.onNext();
}

// An embedded view only emits the signal and leaves its removal to the receiver, while a top-level
// one also closes. The view is still used after the signal, so a receiver that disposes of it has
// to use deleteLater().
void PhotoDetailView::dismiss()
{
    Q_EMIT dismissed();
    if (isWindow())
        close();
}

void PhotoDetailView::resetZoom()
{
    m_area->resetZoom();
}

void PhotoDetailView::toggleZoom()
{
    m_area->toggleZoom();
}

double PhotoDetailView::scale() const
{
    return m_area->scale();
}

QPointF PhotoDetailView::offset() const
{
    return m_area->offset();
}

bool PhotoDetailView::isDrawerExpanded() const
{
    return m_drawer->isExpanded();
}

QWidget *PhotoDetailView::preview() const
{
    return m_area->preview();
}

// Turns the page only for a mostly horizontal drag at normal zoom. Dragging left goes forward:
// (-80, 30) leads to the next page, while (-40, 40) does nothing because the horizontal part must
// be strictly larger.
void PhotoDetailView::pageSwipeEnded(QPointF t)
{
    if (isZoomed() || std::abs(t.x()) <= std::abs(t.y()))
        return;
    if (t.x() < 0 && m_page.canGoNext)
        goNext();
    else if (t.x() > 0 && m_page.canGoPrevious)
        goPrevious();
}

// Scales by the tighter of the two ratios, up as well as down: 4000 x 3000 in 800 x 800 gives a
// factor of 0.2 and 800 x 600. Missing or empty dimensions fall back to the whole area.
QSizeF PhotoDetailView::fittedImageSize(std::optional<QSize> dimensions, const QSizeF &fitArea)
{
    if (!dimensions || dimensions->width() <= 0 || dimensions->height() <= 0 || fitArea.width() <= 0 ||
        fitArea.height() <= 0)
        return fitArea;
    const qreal k = std::min(fitArea.width() / dimensions->width(), fitArea.height() / dimensions->height());
    return {dimensions->width() * k, dimensions->height() * k};
}

// Finds the point 8 px inside the top left corner of the fitted picture, with 16 px kept free
// around the area. A square photo in 832 x 632 is fitted to 600 x 600 within 800 x 600, so the
// corner is (100 + 24, 0 + 24) = (124, 24).
QPointF PhotoDetailView::badgeCorner(std::optional<QSize> dimensions, const QSizeF &areaSize)
{
    const QSizeF fit(std::max<qreal>(areaSize.width() - 32, 0), std::max<qreal>(areaSize.height() - 32, 0));
    const QSizeF fitted = fittedImageSize(dimensions, fit);
    return {(fit.width() - fitted.width()) * 0.5 + 16 + 8, (fit.height() - fitted.height()) * 0.5 + 16 + 8};
}
