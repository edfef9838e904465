/*
 * Measures and draws the wrapped console rows. sizeHint() and paint() must use the same font,
 * flags and text, or a row's height would not fit what is drawn in it.
 */
#include "LogRow.h"

#include "LogConsoleModel.h"

#include <QFontDatabase>
#include <QListView>
#include <QPainter>

namespace {
constexpr int wrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

LogRow::LogRow(QListView *view) : QStyledItemDelegate(view), m_view(view), m_font(rowFont()) {}

QFont LogRow::rowFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(11);
    return font;
}

QRect LogRow::textRect(int width) const
{
    // The great height keeps wrapped text from running out of room, and the width stays at least 1
    // while the viewport has none.
    return QRect(0, 0, std::max(1, width), 1 << 20);
}

QSize LogRow::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = m_view->viewport()->width() - 2 * m_view->spacing();
    const QFontMetrics fm(m_font);
    const QRect r = fm.boundingRect(textRect(width), wrapFlags, index.data().toString());
    // An entry with empty text still gets one line's height.
    return QSize(width, std::max(r.height(), fm.height()));
}

void LogRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LogConsoleModel *>(index.model());
    // Under a model of another class, the row is drawn as Info.
    const LogLevel level = model ? model->entry(index.row()).level : LogLevel::Info;
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
    QColor color = option.palette.color(QPalette::Text);
    if (level == LogLevel::Error)
        color = QColor(Qt::red);
    else if (level == LogLevel::Debug)
        color = option.palette.color(QPalette::PlaceholderText);
    // Comes after the level colours, so a selected error is not drawn in red on the highlight.
    if (option.state & QStyle::State_Selected)
        color = option.palette.color(QPalette::HighlightedText);
    painter->setFont(m_font);
    painter->setPen(color);
    painter->drawText(option.rect, wrapFlags, index.data().toString());
    painter->restore();
}
