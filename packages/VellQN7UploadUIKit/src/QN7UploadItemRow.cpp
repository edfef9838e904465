#include "QN7UploadItemRow.h"

#include "NamedSymbol.h"
#include "QN7ForUploadsModel.h"
#include "QN7ListGroupHeader.h"
#include "QN7ProgressRing.h"
#include "QN7RowSizes.h"
#include "QN7Thumbnail.h"
#include "QN7ThumbnailProgress.h"
#include "QN7UploadQueue.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QPainter>

namespace {
// Outside text may hold control characters: they show as blanks.
QString plain(QString s)
{
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return s;
}
} // namespace

QN7UploadItemRow::QN7UploadItemRow(QN7UploadQueue *queue, QN7Thumbnail *thumbnails, QN7RowSizes *sizes, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_queue(queue)
    , m_thumbnails(thumbnails)
    , m_sizes(sizes)
{
}

QSize QN7UploadItemRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked for every row at each layout of the list (its rows are not all of one height): the
    // entry is read straight from the list's own model rather than through a role's variant.
    const auto *model = qobject_cast<const QN7ForUploadsModel *>(index.model());
    const auto kind = model && index.row() >= 0 && index.row() < model->entries().size()
                          ? model->entries().at(index.row()).kind
                          : QN7ForUploadsModel::Entry::Kind(index.data(QN7ForUploadsModel::EntryKindRole).toInt());
    if (kind != QN7ForUploadsModel::Entry::Kind::row)
        return QSize(100, QN7ListGroupHeader::height(option.font) + 6);
    return QSize(100, rowHeight);
}

QN7UploadItemRow::Live QN7UploadItemRow::live(const QModelIndex &index) const
{
    Live live;
    live.row = index.data(QN7ForUploadsModel::QueueRowRole).value<QN7QueueRow>();
    const int flagValue = index.data(QN7ForUploadsModel::FlagRole).toInt();
    if (flagValue >= 0)
        live.flag = QN7HalfPairFlag(flagValue);
    if (m_queue)
        live.progress = m_queue->progressObject(live.row.item.id)->progress();
    return live;
}

QString QN7UploadItemRow::spokenStatus(const QModelIndex &index) const
{
    Live shown = live(index);
    if (shown.progress)
        shown.progress = fileProgress(*shown.progress, fileSize(shown.row)); // the percent the row shows
    return spokenStatus(shown.row.item, shown.flag, shown.progress, QDateTime::currentDateTimeUtc(), QLocale(),
                        m_retryHold);
}

QN7UploadItemRow::Texts QN7UploadItemRow::texts(const QN7QueueRow &row, std::optional<QN7HalfPairFlag> flag,
                                                const std::optional<QN7Progress> &progress, const QLocale &locale) const
{
    const std::optional<qint64> size = fileSize(row);
    // The sending text counts the bytes the code line shows: one size for one file.
    std::optional<QN7Progress> shown = progress;
    if (progress)
        shown = fileProgress(*progress, size);
    return {plain(nameText(row)), plain(codeLine(row.item.code, size, locale)),
            plain(statusLine(row.item, flag, shown, QDateTime::currentDateTimeUtc(), locale, m_retryHold))};
}

QN7UploadItemRow::Texts QN7UploadItemRow::texts(const QModelIndex &index, const QLocale &locale) const
{
    const Live shown = live(index);
    return texts(shown.row, shown.flag, shown.progress, locale);
}

std::optional<qint64> QN7UploadItemRow::fileSize(const QN7QueueRow &row) const
{
    if (!m_sizes)
        return std::nullopt;
    QStringList paths;
    if (row.thumbnail)
        paths << *row.thumbnail;
    paths << row.item.id;
    return m_sizes->size(row.item.id, paths);
}

void QN7UploadItemRow::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = option.palette;
    const auto kind = QN7ForUploadsModel::Entry::Kind(index.data(QN7ForUploadsModel::EntryKindRole).toInt());
    // 16 points on the trailing side are the scroll indicator's.
    const QRect area = option.rect.adjusted(0, 0, -16, 0);
    if (kind != QN7ForUploadsModel::Entry::Kind::row) {
        QN7ListGroupHeader::paint(p, option.rect.adjusted(0, 3, 0, -3),
                                  index.data(QN7ForUploadsModel::HeaderTextRole).toString(),
                                  index.data(QN7ForUploadsModel::HeaderWarningRole).toString(), pal, option.font);
        return;
    }
    const Live now = live(index);
    const QN7QueueRow &row = now.row;
    const QN7UploadItem &item = row.item;
    const std::optional<QN7HalfPairFlag> &flag = now.flag;
    // The picture and the size belong to the file, not to the row showing it: a photo that moves
    // from one group to another (waiting to sending, say) is a new row with the same picture and
    // size, drawn at once.
    const QString &file = item.id;
    const bool uploading = item.state.kind() == QN7ItemState::Kind::uploading;
    const std::optional<QN7Progress> &progress = now.progress;
    if (m_queue && m_onProgressPainted)
        m_onProgressPainted(item.id);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const int cy = area.center().y();
    int x = area.left();

    // The thumbnail slot.
    if (m_showsThumbnail) {
        const QRectF square(x, cy - 16, 32, 32);
        const qreal scale = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        QImage image;
        if (m_thumbnails)
            image = m_thumbnails->image(index, file, thumbnailPath(row), 32, scale);
        QN7Thumbnail::paint(p, square, image, kindSymbol(item.kind), pal);
        QN7ThumbnailProgress::paint(p, square, m_style, uploading, QN7ThumbnailProgress::fraction(uploading, progress),
                                    pal);
        x += 32;
    } else {
        const QRectF slot(x, cy - 9, 18, 18);
        if (uploading && progress) {
            QN7ProgressRing::paint(p, QRectF(slot.center().x() - 6.5, cy - 6.5, 13, 13), progress->fraction(), pal);
        } else {
            NamedSymbol::paint(p, QRectF(slot.center().x() - 7, cy - 7, 14, 14), kindSymbol(item.kind),
                               SystemColors::secondary(pal));
        }
        x += 18;
    }
    x += 8;

    // Texts: name, code line, space, status line.
    const QFont nameFont = textStyleFont(TextStyle::callout, option.font);
    const QFont captionFont = textStyleFont(TextStyle::caption, option.font);
    // Measured and elided once per text and width, not at every paint.
    const QFontMetrics &capFm = m_texts.metrics(captionSlot, captionFont);
    m_texts.metrics(nameSlot, nameFont);
    const Texts shownTexts = texts(row, flag, progress, option.locale);
    const QString &name = shownTexts.name;
    const QString &code = shownTexts.code;
    const QString &status = shownTexts.status;
    const int avail = std::max(0, area.right() - x);
    // A few pixels of slack: measured and drawn widths may differ by hinting.
    const int statusW = std::min(m_texts.advance(captionSlot, status) + 4, int(avail * 0.45));
    const int codeW = std::min(m_texts.advance(captionSlot, code) + 4, int((avail - statusW) * 0.4));
    const int nameW = std::max(0, std::min(m_texts.advance(nameSlot, name) + 4, avail - statusW - codeW - 8 - 8 - 8));

    p->setFont(nameFont);
    p->setPen(SystemColors::primary(pal));
    p->drawText(QRect(x, area.top(), nameW, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                m_texts.elided(nameSlot, name, Qt::ElideMiddle, nameW));
    x += nameW + 8;
    p->setFont(captionFont);
    p->setPen(SystemColors::secondary(pal));
    p->drawText(QRect(x, area.top(), codeW, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                m_texts.elided(captionSlot, code, Qt::ElideRight, codeW));

    const QRect statusRect(area.right() - statusW, area.top(), statusW, area.height());
    p->setPen(statusColor(item, flag, pal));
    const QString shown = m_texts.elided(captionSlot, status, Qt::ElideRight, statusW);
    p->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (uploading && progress) {
        // The thin progress line under the status text.
        const int textW = std::min(m_texts.advance(captionSlot, shown), statusW);
        const qreal top = cy + capFm.height() / 2.0 + 3 - 1.5;
        const QRectF track(statusRect.right() - textW + 1, top, textW, 1.5);
        const QColor accent = SystemColors::accent(pal);
        p->setPen(Qt::NoPen);
        p->setBrush(SystemColors::withOpacity(accent, 0.2));
        p->drawRoundedRect(track, 0.75, 0.75);
        const double f = progress->fraction();
        if (f > 0) {
            p->setBrush(accent);
            p->drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * f, 1.5)), 0.75, 0.75);
        }
    }
    p->restore();
}
