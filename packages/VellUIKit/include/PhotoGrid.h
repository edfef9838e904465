#pragma once

#include "PhotoGridCell.h"

#include <QListView>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class PhotoGridModel;
class QVariantAnimation;

// A grid of thumbnail cells over the owner's items, each item named by a stable id. The grid owns
// no images: it asks thumbnailFor at every paint of a cell and calls requestThumbnail once for
// each item as its cell comes into view (after scrolling, resizing or a new list), never for the
// whole list; the owner answers off the main thread and calls thumbnailReady. Columns are
// adaptive (as many of at least minimumCellSize as fit) or measured (with a maximum cell size).
// With a double-click action a single click waits out the double-click interval, so a double
// click never counts as a click too.
class PhotoGrid : public QListView {
    Q_OBJECT
public:
    using ThumbnailFor = std::function<QImage(const QString &id)>;
    using ItemAction = std::function<void(const QString &id)>;
    using ItemFlag = std::function<bool(const QString &id)>;
    using Caption = std::function<std::optional<QString>(const QString &id)>;
    using CellPainter = std::function<void(QPainter &, const QRectF &cell, const QString &id)>;
    // Draws a finished cell: drawCell paints the grid's own cell; the function may paint around it.
    using DecorateCell =
        std::function<void(QPainter &, const QRectF &rect, const QString &id, const std::function<void()> &drawCell)>;

    struct Columns {
        int count = 1;
        qreal cellWidth = 0;
        qreal gridWidth = 0;
        bool operator==(const Columns &) const = default;
    };
    // Columns for a width W with spacing s, minimum a and maximum M: at least one, never more
    // than the items; a quotient that is zero, negative or not finite gives one column.
    static Columns measuredColumns(qreal width, qreal spacing, qreal minimum, qreal maximum, int itemCount);
    // As many columns of at least minimum as fit; fixed keeps them at exactly minimum.
    static Columns adaptiveColumns(qreal width, qreal spacing, qreal minimum, bool fixed);

    PhotoGrid(ThumbnailFor thumbnailFor, ItemAction requestThumbnail, QWidget *parent = nullptr);
    ~PhotoGrid() override;

    void setItems(const QStringList &ids);
    QStringList items() const;

    void setMinimumCellSize(qreal size);
    void setMaximumCellSize(std::optional<qreal> size);
    void setFixedCellSize(bool fixed);
    void setCellSpacing(qreal spacing);
    void setCornerRadius(qreal radius);
    void setAspectRatio(std::optional<qreal> ratio);
    void setCellContentMode(PhotoGridContentMode mode);
    void setImagePadding(qreal padding);
    void setCellStyle(PhotoGridCellStyle style);
    void setIsSelected(ItemFlag isSelected);
    void setOnTap(ItemAction onTap);
    void setOnDoubleTap(ItemAction onDoubleTap);
    void setCaption(Caption caption);
    void setCellOverlay(CellPainter overlay);
    void setDecorateCell(DecorateCell decorate);
    void setIncludesScrollView(bool includes);
    // Every change of value scrolls back to the first item (with items, in the scroll view).
    void setScrollToTopTrigger(int value);

    // The owner has a new thumbnail (or selection, caption …) for an item: repaint its cell.
    void thumbnailReady(const QString &id);

    Columns columns() const { return m_columns; }
    // Rows whose cells are in view now.
    QList<int> visibleRows() const;
    // The cell's drawing rectangle of a row, in viewport coordinates.
    QRectF cellSpace(int row) const;
    PhotoGridCell::Params cellParams(const QString &id) const;
    void paintCell(QPainter &p, const QRect &gridRect, const QString &id) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void relayout();
    void scheduleVisibilityCheck();
    void checkVisibility();
    int captionHeight() const;
    QString idAt(const QPoint &pos) const;

    PhotoGridModel *m_model;
    ThumbnailFor m_thumbnailFor;
    ItemAction m_requestThumbnail;
    qreal m_minimum = 100;
    std::optional<qreal> m_maximum;
    bool m_fixed = false;
    qreal m_spacing = 8;
    qreal m_cornerRadius = 8;
    std::optional<qreal> m_aspect;
    PhotoGridContentMode m_contentMode = PhotoGridContentMode::Fill;
    qreal m_padding = 0;
    PhotoGridCellStyle m_style = PhotoGridCellStyle::Plain;
    ItemFlag m_isSelected;
    ItemAction m_onTap;
    ItemAction m_onDoubleTap;
    Caption m_caption;
    CellPainter m_overlay;
    DecorateCell m_decorate;
    bool m_includesScrollView = true;
    int m_scrollTrigger = 0;

    Columns m_columns;
    QSet<QString> m_inView;
    bool m_checkPending = false;
    QTimer m_singleTap;
    QString m_pendingTap;
    QString m_pressedId;
    bool m_afterDoubleClick = false;
    QVariantAnimation *m_scrollAnimation = nullptr;
};
