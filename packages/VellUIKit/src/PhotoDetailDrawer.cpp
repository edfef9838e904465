/*
 * A panel of photo information that switches between two fixed heights. The handle strip measures
 * a press and its release and passes the result to handleDragEnded(), which decides whether to
 * call setExpanded(). That animates the fixed height and shows or hides the scroll area, while
 * setInfo() rebuilds the rows inside it independently of the open state.
 */
#include "PhotoDetailDrawer.h"

#include "PhotoPaint.h"
#include "ReduceMotion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kDragStart = 10;
constexpr qreal kDragToggle = 40;
} // namespace

// The strip with the grab handle; it alone opens and closes the drawer.
class DrawerHandle : public QWidget {
public:
    explicit DrawerHandle(PhotoDetailDrawer *drawer) : QWidget(drawer), m_drawer(drawer)
    {
        setObjectName(QStringLiteral("drawerHandle"));
        setFixedHeight(PhotoDetailDrawer::kHandleStrip);
        setCursor(Qt::OpenHandCursor);
        setToolTip(tr("Show or hide the photo's information"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = PhotoPaint::secondary(palette());
        c.setAlphaF(c.alphaF() * 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 5), 2.5, 2.5);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_press = e->position();
        // Pressing another button clears the flag, so a left release after it does nothing.
        m_pressed = e->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_pressed || e->button() != Qt::LeftButton)
            return;
        m_pressed = false;
        const QPointF d = e->position() - m_press;
        // The distance in both directions decides what a click is: (3, 4) is 5 long and counts as
        // one, while a sideways drag of 30 does not and has no effect.
        m_drawer->handleDragEnded(d.y(), std::hypot(d.x(), d.y()) < kDragStart);
    }

private:
    PhotoDetailDrawer *m_drawer;
    QPointF m_press;
    bool m_pressed = false;
};

PhotoDetailDrawer::PhotoDetailDrawer(bool expanded, QWidget *parent) : QWidget(parent), m_expanded(expanded)
{
    setObjectName(QStringLiteral("photoDrawer"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_handle = new DrawerHandle(this);
    layout->addWidget(m_handle);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Made without a parent because setWidget() takes ownership. Its layout is set before that
    // call, as QScrollArea needs it to size the widget.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("drawerRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(12, 0, 12, 8);
    m_rowsLayout->setSpacing(8);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns the background fill on, so this has to come after it; the drawer's own
    // background then shows through.
    m_rows->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    m_scroll->setVisible(m_expanded);

    setFixedHeight(m_expanded ? kExpandedHeight : kCollapsedHeight);
    m_height = new QVariantAnimation(this);
    m_height->setDuration(250);
    // OutBack overshoots, so the height runs a little past its target before it settles there.
    m_height->setEasingCurve(QEasingCurve::OutBack); // a lightly damped spring
    connect(m_height, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFixedHeight(v.toInt()); });
    // When closing, the rows stay visible until the height has arrived. m_expanded is read at that
    // moment and so holds the latest choice.
    connect(m_height, &QVariantAnimation::finished, this, [this] { m_scroll->setVisible(m_expanded); });
}

// dy grows downwards. An open drawer closes at a dy of 60 and ignores -60; a closed one does the
// reverse. Drags that move 40 or less vertically change nothing.
void PhotoDetailDrawer::handleDragEnded(qreal dy, bool wasClick)
{
    if (wasClick)
        setExpanded(!m_expanded);
    else if (m_expanded && dy > kDragToggle)
        setExpanded(false);
    else if (!m_expanded && dy < -kDragToggle)
        setExpanded(true);
}

void PhotoDetailDrawer::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    const int target = expanded ? kExpandedHeight : kCollapsedHeight;
    // A change during an animation takes over from the height reached so far, since the start
    // value below is the current height().
    m_height->stop();
    // Shown before the growth begins, so the rows are uncovered as the drawer opens.
    if (expanded)
        m_scroll->setVisible(true);
    // A hidden drawer gets its final height at once, so it doesn't start moving when it is shown.
    if (ReduceMotion::enabled() || !isVisible()) {
        setFixedHeight(target);
        m_scroll->setVisible(expanded);
    } else {
        m_height->setStartValue(height());
        m_height->setEndValue(target);
        m_height->start();
    }
    Q_EMIT expandedChanged(expanded);
}

void PhotoDetailDrawer::setInfo(const UnifiedPhotoInfo &info)
{
    // m_hasInfo lets the first call build the rows even if info equals the default m_info. Later
    // calls with equal info keep the rows, and with them any text selection.
    if (m_hasInfo && info == m_info)
        return;
    m_info = info;
    m_hasInfo = true;
    // A layout item doesn't own its widget, so both are deleted. The stretch at the end has no
    // widget, and deleting null does nothing.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QFont header = font();
    header.setWeight(QFont::Medium);
    for (const PhotoDetailLine &line : PhotoDetailText::lines(info)) {
        auto *row = new QWidget(m_rows);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(line.kind == PhotoDetailLine::Kind::IndentedRow ? 16 : 0,
                              line.kind == PhotoDetailLine::Kind::Header ? 4 : 0, 0, 0);
        h->setSpacing(6);
        auto *label = new QLabel(line.label, row);
        // Plain text keeps QLabel from reading markup characters in the text as formatting.
        label->setTextFormat(Qt::PlainText);
        if (line.kind == PhotoDetailLine::Kind::Header) {
            label->setFont(header);
            h->addWidget(label, 1);
        } else {
            label->setObjectName(QStringLiteral("infoLabel"));
            label->setFixedWidth(110);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, PhotoPaint::secondary(palette()));
            label->setPalette(pal);
            auto *value = new QLabel(line.value, row);
            value->setObjectName(QStringLiteral("infoValue"));
            value->setTextFormat(Qt::PlainText);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setWordWrap(true);
            // Aligned to the top, so the label stays beside the first line when a long value
            // wraps.
            h->addWidget(label, 0, Qt::AlignTop);
            h->addWidget(value, 1, Qt::AlignTop);
        }
        m_rowsLayout->addWidget(row);
    }
    // Takes up the spare height, as the resizable scroll area would otherwise spread few rows over
    // all of it. The loop above removes it on the next rebuild.
    m_rowsLayout->addStretch(1);
}
