/*
 * Paints a small frameless card with an arrow, holding a header, a run line and a counts line.
 * Signals from the station and its settings only ask for a repaint; paintEvent() then gets the
 * texts afresh from lines(), so no text is kept between paints. Without a station nothing is
 * connected and the header stands alone.
 */
#include "LaunchBubble.h"

#include "LaunchAnnouncement.h"
#include "NamedSymbol.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QString headerText = QStringLiteral("VellHttpUploader is running");
constexpr qreal cardRadius = 12;
constexpr qreal insetX = 12;
constexpr qreal insetY = 8;
constexpr qreal lineSpacing = 4;
constexpr qreal symbolGap = 6;
constexpr qreal rowSymbolWidth = 11;

// The panel's own surface: the window colour, barely see-through, with a faint edge so it
// stands apart from whatever lies below (it casts no shadow).
QColor materialFill(const QPalette &palette)
{
    return SystemColors::withOpacity(SystemColors::windowBackground(palette), 0.97);
}
} // namespace

LaunchBubble::LaunchBubble(qreal arrowX, bool arrowUp, QN7UploadStation *station, std::function<FolderCounts()> counts,
                           QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    , m_arrowX(arrowX)
    , m_arrowUp(arrowUp)
    , m_station(station)
    , m_counts(std::move(counts))
{
    // Leaves the area beside the arrow and outside the rounded corners clear, as paintEvent()
    // fills only the shape.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The width must be at least 2 * cardRadius + arrowWidth, so 24 plus the arrow, or the two
    // bounds for the arrow's tip in paintEvent() would cross.
    setFixedSize(panelWidth, panelHeight);
    setWindowTitle(headerText);
    if (!station)
        return;
    connect(station, &QN7UploadStation::wantsRunningChanged, this, qOverload<>(&QWidget::update));
    // Done today comes with the station's counts.
    connect(station, &QN7UploadStation::countsChanged, this, qOverload<>(&QWidget::update));
    // The two key names are looked up once and captured by value; a change of another key causes
    // no repaint.
    if (SettingsStore *store = station->prefs().defaults()) {
        const QString account = station->prefs().key(QN7UploadPrefs::Key::account);
        const QString location = station->prefs().key(QN7UploadPrefs::Key::locationID);
        connect(store, &SettingsStore::changed, this, [this, account, location](const QString &key) {
            if (key == account || key == location)
                update();
        });
    }
}

// Gives either one line or three, never two, which paintEvent() relies on. m_counts runs on each
// call, and so on each paint; when it is unset, default FolderCounts stand in.
QStringList LaunchBubble::lines() const
{
    if (!m_station)
        return {headerText};
    const QN7UploadCounts &published = m_station->counts();
    return {headerText, LaunchAnnouncement::runLine(*m_station),
            LaunchAnnouncement::countsLine(m_counts ? m_counts() : FolderCounts(), published.doneLoaded,
                                           published.doneToday)};
}

bool LaunchBubble::runLinePositive() const
{
    return m_station && m_station->wantsRunning();
}

void LaunchBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const qreal w = width();
    const qreal h = height();
    // The arrow's tip sits over the item's centre; it is kept on the card's straight edge.
    const qreal tipX = qBound(cardRadius + arrowWidth / 2.0, m_arrowX, w - cardRadius - arrowWidth / 2.0);
    // The card gives up arrowHeight on the arrow's side only, so card and arrow together fill the
    // fixed height.
    const QRectF card = m_arrowUp ? QRectF(0, arrowHeight, w, h - arrowHeight) : QRectF(0, 0, w, h - arrowHeight);

    QPainterPath shape;
    // Half a pixel in on each side keeps the 1-pixel outline, which is centred on the path, from
    // being cut at the widget's edge.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    QPainterPath arrow;
    if (m_arrowUp) {
        arrow.moveTo(tipX, 0.5);
        // The arrow's base reaches past the card's edge: that edge lies at arrowHeight + 0.5, the
        // base at arrowHeight + 1. The overlap lets the two shapes join without a seam.
        arrow.lineTo(tipX + arrowWidth / 2.0, arrowHeight + 1);
        arrow.lineTo(tipX - arrowWidth / 2.0, arrowHeight + 1);
    } else {
        arrow.moveTo(tipX, h - 0.5);
        arrow.lineTo(tipX - arrowWidth / 2.0, h - arrowHeight - 1);
        arrow.lineTo(tipX + arrowWidth / 2.0, h - arrowHeight - 1);
    }
    arrow.closeSubpath();
    // One united path is stroked once, so no line crosses the arrow's base, and the see-through
    // fill isn't laid twice where they overlap.
    shape = shape.united(arrow);
    p.setPen(QPen(SystemColors::withOpacity(SystemColors::separator(pal), 0.8), 1));
    p.setBrush(materialFill(pal));
    p.drawPath(shape);

    const QStringList texts = lines();
    const QRectF content = card.adjusted(insetX, insetY, -insetX, -insetY);
    qreal y = content.top();

    const QFont headerFont = textStyleFont(TextStyle::subheadline, font(), QFont::DemiBold);
    const QFontMetricsF headerMetrics(headerFont);
    const qreal headerHeight = headerMetrics.height();
    const qreal symbolSide = headerMetrics.ascent();
    // The symbol is as tall as the font's ascent and centred in the line: with height 20 and
    // ascent 16 it measures 20 by 16, starts 2 below y, and the text follows 26 to the right.
    NamedSymbol::paint(&p, QRectF(content.left(), y + (headerHeight - symbolSide) / 2, symbolSide * 1.25, symbolSide),
                       QStringLiteral("icloud.and.arrow.up.fill"), SystemColors::accent(pal));
    p.setFont(headerFont);
    p.setPen(SystemColors::primary(pal));
    const QRectF headerText(content.left() + symbolSide * 1.25 + symbolGap, y, content.width(), headerHeight);
    p.drawText(headerText, Qt::AlignLeft | Qt::AlignVCenter, texts.value(0));
    y += headerHeight + lineSpacing;
    // Without a station there is only the header; the indexes 1 and 2 below depend on this return.
    if (texts.size() < 3)
        return;

    const qreal rowHeight = QFontMetricsF(textStyleFont(TextStyle::caption2, font())).height();
    paintStatusRow(p, QRectF(content.left(), y, content.width(), rowHeight), runLinePositive(), texts[1]);
    y += rowHeight + lineSpacing;
    // The counts row has no paused state, so it is drawn as positive whatever the run line says.
    paintStatusRow(p, QRectF(content.left(), y, content.width(), rowHeight), true, texts[2]);
}

// The flag picks symbol, tint and weight together: a paused row gets red, demi-bold text, while a
// positive one tints only its checkmark.
void LaunchBubble::paintStatusRow(QPainter &p, const QRectF &row, bool positive, const QString &text) const
{
    const QPalette pal = palette();
    const QColor tint = positive ? SystemColors::green(pal) : SystemColors::red(pal);
    NamedSymbol::paint(
        &p, QRectF(row.left(), row.top() + (row.height() - rowSymbolWidth) / 2, rowSymbolWidth, rowSymbolWidth),
        positive ? QStringLiteral("checkmark") : QStringLiteral("pause.fill"), tint);
    const QFont rowFont = textStyleFont(TextStyle::caption2, font(), positive ? QFont::Normal : QFont::DemiBold);
    const QRectF textRect = row.adjusted(rowSymbolWidth + symbolGap, 0, 0, 0);
    p.setFont(rowFont);
    p.setPen(positive ? SystemColors::primary(pal) : tint);
    // Measured with the same font that draws it, as the demi-bold text can be wider; eliding in
    // the middle keeps both ends readable.
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(rowFont).elidedText(text, Qt::ElideMiddle, textRect.width()));
}
