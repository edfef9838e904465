/*
 * Presents the done model's entries, narrowed by a predicate when one is set, and adds a check
 * state and a spoken description to the rows. The visible proxy swaps its own source: the done
 * model directly without a predicate, or a filtering proxy between the two with one. Which source
 * is attached is itself the record of whether a filter is in force, so no separate flag can drift
 * from it. Lookups from a shown row to its entry undo one or two mappings accordingly, and flags
 * and data build on that lookup.
 */
#include "DoneVisibleEntries.h"

#include <QSortFilterProxyModel>

// The done model's rows that pass a filter; attached to the done model only while one is set.
class DoneFilteredEntries : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setAccepts(DoneVisibleEntries::Accepts accepts, DoneUploadsModel *model)
    {
        // Stored before the source is attached, because attaching already filters the rows and
        // must use the new function.
        m_accepts = std::move(accepts);
        if (sourceModel() != model)
            setSourceModel(model);
        else
            invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        const auto *model = static_cast<const DoneUploadsModel *>(sourceModel());
        if (!m_accepts || !model)
            return true;
        const auto &entries = model->entries();
        return sourceRow < entries.size() && m_accepts(entries.at(sourceRow));
    }

private:
    DoneVisibleEntries::Accepts m_accepts;
};

DoneVisibleEntries::DoneVisibleEntries(DoneUploadsModel *model, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_model(model)
    , m_filtered(new DoneFilteredEntries(this))
{
    setSourceModel(model);
}

void DoneVisibleEntries::setAccepts(Accepts accepts)
{
    if (!accepts) {
        if (isFiltering()) {
            // Leaves the filtering proxy before emptying it, so views see one reset to the full
            // list and not an empty list in between.
            setSourceModel(m_model);
            m_filtered->setSourceModel(nullptr);
        }
        return;
    }
    // The filter is filled first; attaching it afterwards shows the finished rows in one reset.
    m_filtered->setAccepts(std::move(accepts), m_model);
    if (!isFiltering())
        setSourceModel(m_filtered);
}

bool DoneVisibleEntries::isFiltering() const
{
    return sourceModel() == m_filtered;
}

const DoneUploadEntry *DoneVisibleEntries::entry(const QModelIndex &index) const
{
    // With a filter that passes entries 0, 3 and 5, shown row 1 is row 1 of the filtering proxy
    // and row 3 of the done model. An invalid index keeps row -1 and gives null. The pointer goes
    // into the model's list, so use it before the list changes.
    QModelIndex source = mapToSource(index);
    if (isFiltering())
        source = m_filtered->mapToSource(source);
    const int row = source.row();
    const auto &entries = m_model->entries();
    return row >= 0 && row < entries.size() ? &entries.at(row) : nullptr;
}

Qt::ItemFlags DoneVisibleEntries::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    const DoneUploadEntry *e = m_checks ? entry(index) : nullptr;
    // Tests whether there is a value, not the value: an unticked row is checkable too.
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
    if (role == Qt::AccessibleDescriptionRole) {
        const DoneUploadEntry *e = m_describes ? entry(index) : nullptr;
        return e ? QVariant(m_describes(*e)) : QVariant();
    }
    return QIdentityProxyModel::data(index, role);
}

void DoneVisibleEntries::checksChanged()
{
    // An empty list has no first or last index to report.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}
