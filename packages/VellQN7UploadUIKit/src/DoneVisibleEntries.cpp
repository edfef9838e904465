#include "DoneVisibleEntries.h"

DoneVisibleEntries::DoneVisibleEntries(DoneUploadsModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(model)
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

Qt::ItemFlags DoneVisibleEntries::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    const DoneUploadEntry *e = m_checks ? entry(index) : nullptr;
    if (e && m_checks(e->id))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant DoneVisibleEntries::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole) {
        const DoneUploadEntry *e = m_checks ? entry(index) : nullptr;
        const std::optional<bool> ticked = e ? m_checks(e->id) : std::nullopt;
        return ticked ? QVariant(int(*ticked ? Qt::Checked : Qt::Unchecked)) : QVariant();
    }
    return QSortFilterProxyModel::data(index, role);
}

void DoneVisibleEntries::checksChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}
