#pragma once

#include "PhotoDetailText.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class ArrowKeyNavigationModifier;
class PhotoDetailArea;
class PhotoDetailDrawer;
class QLabel;
class QPushButton;
class QToolButton;

// One photo of the host's collection at full size: a toolbar (previous, "n of m", next, "Done"),
// the photo on black (pinch or Ctrl+wheel and double click zoom, drag pans while zoomed, a
// sideways drag or touchpad swipe pages), an orange "RAW" badge on raw files and a drawer with
// the photo's facts. The view owns no collection: the host passes the position and the paging
// actions, and hands a new page with setPage; the view resets the zoom and slides the new photo
// in from the side of the last paging wish. The host's factory builds the widget that draws the
// photo (a PhotoDetailPreview, usually); the view only sizes and moves it.
class PhotoDetailView : public QWidget {
    Q_OBJECT
public:
    struct Page {
        UnifiedPhotoInfo info;
        int currentIndex = 0;
        int totalCount = 0;
        std::optional<int> displayNumber; // absent: currentIndex + 1
        bool canGoPrevious = false;
        bool canGoNext = false;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
    };
    using PreviewFactory = std::function<QWidget *()>;

    static constexpr double kToggleZoom = 3.0;

    PhotoDetailView(const Page &page, bool initialDrawerExpanded, const PreviewFactory &makePreview,
                    QWidget *parent = nullptr);

    // A new state from the host. The zoom, pan, direction and drawer stay; a change of
    // currentIndex resets the zoom and slides the new preview in.
    void setPage(const Page &page, const PreviewFactory &makePreview);
    const Page &page() const { return m_page; }

    void goPrevious();
    void goNext();
    void dismiss();
    void resetZoom();
    void toggleZoom();

    double scale() const;
    QPointF offset() const;
    bool isZoomed() const { return scale() > 1; }
    bool goingForward() const { return m_goingForward; }
    bool isDrawerExpanded() const;

    QWidget *preview() const;
    PhotoDetailArea *photoArea() const { return m_area; }
    PhotoDetailDrawer *drawer() const { return m_drawer; }

    // The unzoomed photo's size inside a fit area: dimensions scaled to fit, or the area itself
    // when either is unknown or empty.
    static QSizeF fittedImageSize(std::optional<QSize> dimensions, const QSizeF &fitArea);
    // Top-left corner of the "RAW" capsule in a photo area of that size: 8 inside the fitted
    // photo's corner (24, 24 when the photo fills the fit area).
    static QPointF badgeCorner(std::optional<QSize> dimensions, const QSizeF &areaSize);

    QSize sizeHint() const override { return {720, 640}; }

Q_SIGNALS:
    // "Done" or Escape: the host closes the presentation (the view closes itself when it is
    // the window).
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPage(const PreviewFactory &makePreview, bool slide);
    void pageSwipeEnded(QPointF translation);
    QWidget *buildToolbar();

    Page m_page;
    bool m_goingForward = true;
    QWidget *m_navGroup = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_toolbar = nullptr;
    PhotoDetailArea *m_area = nullptr;
    PhotoDetailDrawer *m_drawer = nullptr;
    ArrowKeyNavigationModifier *m_keys = nullptr;
};
