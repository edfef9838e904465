/*
 * Keeps the id list and a reverse hash from id to row, rebuilt together inside one model reset;
 * for a repeated id the hash keeps the last row.
 */
#include "PhotoGridModel.h"

void PhotoGridModel::setIds(const QStringList &ids)
{
    if (ids == m_ids)
        return;
    beginResetModel();
    m_ids = ids;
    m_rows.clear();
    m_rows.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        m_rows.insert(ids.at(i), i);
    endResetModel();
}

QVariant PhotoGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    if (role == IdRole || role == Qt::AccessibleTextRole)
        return m_ids.at(index.row());
    return {};
}
