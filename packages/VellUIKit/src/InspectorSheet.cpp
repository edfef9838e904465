/*
 * Presents one item of an indexed set in a detail view, with its data coming from callbacks.
 * Changes of the index or the count, and refresh, end in evaluate, which builds a page for the
 * index and creates, updates or deletes the single view. The page's own paging callbacks lead back
 * to setPresentedIndex, so paging takes the same route as a change by the owner.
 */
#include "InspectorSheet.h"

#include "PhotoDetailPreview.h"
#include "PhotoDetailView.h"

#include <QVBoxLayout>

InspectorSheet::InspectorSheet(int count, InfoFor infoFor, ThumbnailFor thumbnailFor, Prefetch prefetch,
                               QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_infoFor(std::move(infoFor))
    , m_thumbnailFor(std::move(thumbnailFor))
    , m_prefetch(std::move(prefetch))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void InspectorSheet::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    evaluate();
}

void InspectorSheet::setPresentedIndex(std::optional<int> index)
{
    if (index == m_index)
        return;
    m_index = index;
    // Sent before the view follows. A listener that sets another index here gets that one
    // evaluated first, and the call below then works from the latest m_index.
    Q_EMIT presentedIndexChanged(index);
    evaluate();
}

void InspectorSheet::refresh()
{
    evaluate();
}

PhotoDetailPreview *InspectorSheet::preview() const
{
    return m_view ? qobject_cast<PhotoDetailPreview *>(m_view->preview()) : nullptr;
}

void InspectorSheet::evaluate()
{
    std::optional<UnifiedPhotoInfo> info;
    // An index out of range hides the view but stays in m_index, so a larger count can bring the
    // page back.
    const bool valid = m_index && *m_index >= 0 && *m_index < m_count;
    if (valid)
        info = m_infoFor(*m_index);
    if (!info) {
        delete m_view; // its zoom, pan and drawer state go with it
        m_view = nullptr;
        // Forgotten so that reopening the same item prefetches again.
        m_prefetchedFor.reset();
        return;
    }
    const int i = *m_index;
    PhotoDetailView::Page page;
    page.info = *info;
    page.currentIndex = i;
    page.totalCount = m_count;
    page.displayNumber = i + 1;
    page.canGoPrevious = i >= 1;
    page.canGoNext = i + 1 < m_count;
    // The index is captured by value, so page 3 always leads to 2 or 4, whatever m_index holds by
    // then.
    page.onPrevious = [this, i] { setPresentedIndex(i - 1); };
    page.onNext = [this, i] { setPresentedIndex(i + 1); };
    const QImage image = m_thumbnailFor(i);
    const auto makePreview = [image] { return new PhotoDetailPreview(image); };
    if (!m_view) {
        m_view = new PhotoDetailView(page, true, makePreview, this);
        layout()->addWidget(m_view);
        connect(m_view, &PhotoDetailView::dismissed, this, [this] {
            Q_EMIT dismissed();
            if (isWindow())
                close();
        });
        m_view->setFocus();
    } else {
        m_view->setPage(page, makePreview);
    }
    // Refreshing the same index prefetches nothing. For index 0 of 5, items 0 and 1 are requested.
    if (m_prefetch && m_prefetchedFor != i) {
        m_prefetchedFor = i;
        m_prefetch(i);
        if (i - 1 >= 0)
            m_prefetch(i - 1);
        if (i + 1 < m_count)
            m_prefetch(i + 1);
    }
}
