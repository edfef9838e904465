/*
 * Shows a label row that opens and closes a content widget under it. The header is a checkable
 * button, and its checked state is the record of whether the group is open. A click and
 * setExpanded both change that state, and the toggled signal then shows or hides the content and
 * passes the change on.
 */
#include "TappableDisclosureGroup.h"

#include "NamedSymbol.h"
#include "PhotoPaint.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderChevron = 11;
constexpr int kHeaderSpacing = 8;

// The label row: one button over its whole width.
class DisclosureHeader : public QAbstractButton {
public:
    DisclosureHeader(const QString &label, TappableDisclosureGroup::ChevronPlacement placement, QWidget *parent)
        : QAbstractButton(parent)
        , m_placement(placement)
    {
        setText(label);
        setCheckable(true);
        setObjectName(QStringLiteral("disclosureHeader"));
        // Expanding lets a click beside the text count too; Fixed holds the height to the size
        // hint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        return {kHeaderChevron + kHeaderSpacing + fontMetrics().horizontalAdvance(text()), fontMetrics().height() + 8};
    }
    // Where the chevron is drawn, for the eye and for tests.
    QRect chevronRect() const
    {
        // In a header 200 wide, a chevron that isn't leading starts at 189 and ends flush with the
        // right edge.
        const int x = m_placement == TappableDisclosureGroup::ChevronPlacement::Leading ? 0 : width() - kHeaderChevron;
        return {x, (height() - kHeaderChevron) / 2, kHeaderChevron, kHeaderChevron};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect chevron = chevronRect();
        // This local hides the button's text(), hence this->text() below.
        QRect text = rect();
        if (m_placement == TappableDisclosureGroup::ChevronPlacement::Leading)
            text.setLeft(kHeaderChevron + kHeaderSpacing);
        else
            text.setRight(width() - kHeaderChevron - kHeaderSpacing);
        QFont f = font();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
        // Rotation turns about the painter's origin, so the origin moves to the chevron's centre
        // and back. The label is drawn before this, so it stays level.
        const QPointF c = QRectF(chevron).center();
        p.translate(c);
        if (isChecked())
            p.rotate(90);
        p.translate(-c);
        NamedSymbol::paint(&p, chevron, QStringLiteral("chevron.right"), PhotoPaint::secondary(palette()));
    }

private:
    TappableDisclosureGroup::ChevronPlacement m_placement;
};
} // namespace

TappableDisclosureGroup::TappableDisclosureGroup(const QString &label, QWidget *content, ChevronPlacement placement,
                                                 bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_placement(placement)
    , m_header(new DisclosureHeader(label, placement, this))
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // The layout makes the content a child of this group, which owns it from then on. It must not
    // be null.
    layout->addWidget(content);
    // Set before the signal is connected, so building an open group emits no expandedChanged; the
    // content's visibility is therefore set directly.
    m_header->setChecked(expanded);
    content->setVisible(expanded);
    connect(m_header, &QAbstractButton::toggled, this, [this](bool on) {
        m_content->setVisible(on);
        Q_EMIT expandedChanged(on);
    });
}

bool TappableDisclosureGroup::isExpanded() const
{
    return m_header->isChecked();
}

void TappableDisclosureGroup::setExpanded(bool expanded)
{
    // Takes the same path as a click. Setting the state it already has emits nothing.
    m_header->setChecked(expanded);
}
