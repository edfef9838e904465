/*
 * Paints one row of a done list and tells the view how tall it is, without holding any row data.
 * Entry, selection state, thumbnail and account label are fetched through the callbacks in the
 * context at every paint; an empty callback leaves its part out or in its plain form. Painting
 * works inwards from both edges: mark and picture push x to the right, date and size claim the
 * right edge, and the name and code line get what remains between them.
 */
#include "DoneUploadRow.h"

#include "ByteCount.h"
#include "NamedSymbol.h"
#include "QN7DoneTexts.h"
#include "QN7Thumbnail.h"
#include "TextStyle.h"

#include <QApplication>
#include <QPainter>

namespace {

// Both sizeHint and paint take their fonts from these helpers, so the measured height fits the
// text that is drawn.
QFont calloutFont(const QFont &base)
{
    return textStyleFont(TextStyle::callout, base);
}
QFont rowCaptionFont(const QFont &base)
{
    return textStyleFont(TextStyle::caption, base);
}

QColor rowSecondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

} // namespace

DoneUploadRow::DoneUploadRow(Context context, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(std::move(context))
{
}

// Swaps each control character and Unicode line or paragraph separator for one space, since a line
// break in a file name would make drawText start a second line. The length stays the same: "a\nb"
// becomes "a b".
QString DoneUploadRow::plainLine(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// The index is ignored, so rows with the same font are equally tall with or without a picture. The
// gap added here is taken off again in paint, half above and half below.
QSize DoneUploadRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics callout(calloutFont(option.font));
    const QFontMetrics caption(rowCaptionFont(option.font));
    const int text = callout.height() + 1 + caption.height();
    return {200, qMax(thumbnailSide, text) + rowGap};
}

void DoneUploadRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The entry is borrowed and read until the end of paint, so the callbacks called in between
    // must not remove or move it. A null entry returns before save, which keeps save and restore
    // paired.
    const DoneUploadEntry *entry = m_context.entry ? m_context.entry(index) : nullptr;
    if (!entry)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QRect row = option.rect.adjusted(0, rowGap / 2, -trailingPadding, -rowGap / 2);
    const int midY = row.center().y();
    int x = row.left() + 4;

    if (m_context.selecting && m_context.selecting()) {
        const bool on = m_context.selected && m_context.selected(entry->id);
        const QRectF mark(x, midY - 10, 20, 20);
        NamedSymbol::paint(painter, mark, on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                           on ? palette.color(QPalette::Highlight) : rowSecondary(palette));
        x += 20 + spacing;
    }

    const QString symbol = QN7DoneTexts::kindSymbol(entry->kind);
    const std::optional<QUrl> thumb = m_context.thumbnailURL ? m_context.thumbnailURL(*entry) : std::nullopt;
    if (thumb) {
        const QRect square(x, midY - thumbnailSide / 2, thumbnailSide, thumbnailSide);
        // The device's pixel ratio goes along so the picture can match physical pixels. A null
        // image still takes the full square, so the text does not shift once the picture arrives.
        const QImage image = m_context.thumbnail
                                 ? m_context.thumbnail(index, entry->id, *thumb, painter->device()->devicePixelRatioF())
                                 : QImage();
        QN7Thumbnail::paint(painter, square, image, symbol, palette);
        x += thumbnailSide + spacing;
    } else {
        NamedSymbol::paint(painter, QRectF(x, midY - symbolWidth / 2.0, symbolWidth, symbolWidth), symbol,
                           rowSecondary(palette));
        x += symbolWidth + spacing;
    }

    // Right column first, so the name knows how much room is left.
    // Measured and elided once per text and width, not at every paint.
    const QFont caption = rowCaptionFont(option.font);
    // The calls to advance and elided name only a slot, so metrics must give that slot its font
    // first.
    const QFontMetrics &captionMetrics = m_texts.metrics(captionSlot, caption);
    const QString date = QN7DoneTexts::dateText(entry->date);
    const QString size = ByteCount::text(entry->size);
    const int rightWidth = qMax(m_texts.advance(captionSlot, date), m_texts.advance(captionSlot, size));
    // Two caption lines with one pixel between: at a caption height of 13 this is 27, and the size
    // starts 14 below the date.
    const int twoLines = captionMetrics.height() * 2 + 1;
    const QRect right(row.right() - rightWidth, midY - twoLines / 2, rightWidth, twoLines);
    painter->setFont(caption);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(right.left(), right.top(), rightWidth, captionMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, date);
    painter->setPen(rowSecondary(palette));
    painter->drawText(
        QRect(right.left(), right.top() + captionMetrics.height() + 1, rightWidth, captionMetrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, size);

    const QFont callout = calloutFont(option.font);
    const QFontMetrics &calloutMetrics = m_texts.metrics(calloutSlot, callout);
    // In a narrow row the right column can reach past x; the width then stays at 0 instead of
    // going negative.
    const int textWidth = qMax(0, right.left() - spacing - x);
    const int textHeight = calloutMetrics.height() + 1 + captionMetrics.height();
    const int top = midY - textHeight / 2;
    painter->setFont(callout);
    painter->setPen(palette.color(QPalette::Text));
    // Eliding in the middle keeps the end of the name, and with it the file extension, visible.
    painter->drawText(
        QRect(x, top, textWidth, calloutMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        m_texts.elided(calloutSlot, plainLine(QN7DoneTexts::rowName(*entry)), Qt::ElideMiddle, textWidth));
    const QString label = m_context.accountLabel ? m_context.accountLabel(*entry) : QString();
    painter->setFont(caption);
    painter->setPen(rowSecondary(palette));
    painter->drawText(
        QRect(x, top + calloutMetrics.height() + 1, textWidth, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        m_texts.elided(captionSlot, plainLine(QN7DoneTexts::codeLine(*entry, label)), Qt::ElideRight, textWidth));
    painter->restore();
}
