#include "DoneVisibleEntries.h"

DoneVisibleEntries::DoneVisibleEntries(DoneUploadsModel *model, QObject *parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(model);
}

void DoneVisibleEntries::setAccepts(Accepts accepts)
{
    m_accepts = std::move(accepts);
    invalidateRowsFilter();
}

const DoneUploadEntry *DoneVisibleEntries::entry(const QModelIndex &index) const
{
    const int row = mapToSource(index).row();
    const auto &entries = m_model->entries();
    return row >= 0 && row < entries.size() ? &entries.at(row) : nullptr;
}

bool DoneVisibleEntries::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_accepts)
        return true;
    const auto &entries = m_model->entries();
    return sourceRow < entries.size() && m_accepts(entries.at(sourceRow));
}
