#pragma once

#include "PhotoDetailText.h"

#include <QWidget>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

// The information drawer under the photo: a handle strip over a scrolling list of rows, 150 px
// tall when open and 28 px when closed. Only the handle strip toggles it (a click, or a drag that
// ends more than 40 px down or up), so clicks on the values select text.
class PhotoDetailDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedHeight = 150;
    static constexpr int kCollapsedHeight = 28;
    static constexpr int kHandleStrip = 19; // 8 above the handle, 5 of handle, 6 below

    explicit PhotoDetailDrawer(bool expanded, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setInfo(const UnifiedPhotoInfo &info);
    QWidget *handle() const { return m_handle; }
    QWidget *rowsWidget() const { return m_rows; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    friend class DrawerHandle;
    void handleDragEnded(qreal dy, bool wasClick);

    bool m_expanded;
    QWidget *m_handle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QVariantAnimation *m_height = nullptr;
    UnifiedPhotoInfo m_info;
    bool m_hasInfo = false;
};
