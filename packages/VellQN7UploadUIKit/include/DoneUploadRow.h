#pragma once

#include "DoneUploadEntry.h"
#include "QN7RowTextCache.h"

#include <QImage>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <optional>

// Draws one line of the done list: the selection mark in selection mode, the thumbnail or the
// kind symbol, the name and code line, and the date and size on the right. The list hands it
// what a row shows beside its entry through the functions of Context, so the delegate keeps no
// state of its own beyond its texts' measurements, and one instance serves any number of rows.
class DoneUploadRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Context {
        std::function<const DoneUploadEntry *(const QModelIndex &)> entry;
        std::function<QString(const DoneUploadEntry &)> accountLabel;
        std::function<std::optional<QUrl>(const DoneUploadEntry &)> thumbnailURL;
        std::function<bool()> selecting;
        std::function<bool(const QString &id)> selected;
        // The row's picture at the given pixel ratio; a null image while none is ready (the
        // placeholder with the kind symbol stands in).
        std::function<QImage(const QModelIndex &, const QString &rowKey, const QUrl &, qreal scale)> thumbnail;
    };

    static constexpr int thumbnailSide = 32;
    static constexpr int symbolWidth = 18;
    static constexpr int spacing = 8;
    static constexpr int trailingPadding = 16;
    static constexpr int rowGap = 6;

    explicit DoneUploadRow(Context context, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Outside text on one line: control characters become blanks.
    static QString plainLine(QString text);

private:
    static constexpr int calloutSlot = 0;
    static constexpr int captionSlot = 1;
    Context m_context;
    mutable QN7RowTextCache m_texts;
};
