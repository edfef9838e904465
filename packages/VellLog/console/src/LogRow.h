#pragma once

#include <QStyledItemDelegate>

class QListView;

// Draws one console row: the entry's formatted line in an 11-point monospaced font, red for
// errors, the text colour for info and the secondary colour for debug, wrapped to the row's width.
class LogRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRow(QListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QFont rowFont();

private:
    QRect textRect(int width) const;
    QListView *m_view;
    QFont m_font;
};
