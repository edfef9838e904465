#pragma once

#include "PhotoDetailText.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class PhotoDetailPreview;
class PhotoDetailView;

// The ready-made host of the detail view over the host's items, addressed by index: it shows the
// presented item, pages by moving the presented index, and each time that index changes asks the
// host to prefetch the item and its two neighbours (current first, then previous, then next) so
// that paging finds their images ready. An index out of range, or an item without information,
// shows nothing and leaves the index as it is.
class InspectorSheet : public QWidget {
    Q_OBJECT
public:
    using InfoFor = std::function<std::optional<UnifiedPhotoInfo>(int index)>;
    using ThumbnailFor = std::function<QImage(int index)>;
    using Prefetch = std::function<void(int index)>;

    InspectorSheet(int count, InfoFor infoFor, ThumbnailFor thumbnailFor, Prefetch prefetch = {},
                   QWidget *parent = nullptr);

    int count() const { return m_count; }
    // The host's list changed length; the same index is shown again under the usual rules.
    void setCount(int count);

    std::optional<int> presentedIndex() const { return m_index; }
    void setPresentedIndex(std::optional<int> index);

    // Asks infoFor and thumbnailFor again for the presented item (an image became ready).
    void refresh();

    // The detail view on show, or null when nothing is shown.
    PhotoDetailView *detailView() const { return m_view; }
    PhotoDetailPreview *preview() const;

    QSize sizeHint() const override { return {720, 640}; }

Q_SIGNALS:
    void presentedIndexChanged(std::optional<int> index);
    // "Done" or Escape in the detail view; the sheet closes itself when it is the window.
    void dismissed();

private:
    void evaluate();

    int m_count;
    InfoFor m_infoFor;
    ThumbnailFor m_thumbnailFor;
    Prefetch m_prefetch;
    std::optional<int> m_index;
    std::optional<int> m_prefetchedFor;
    PhotoDetailView *m_view = nullptr;
};
