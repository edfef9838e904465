#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

// The grid's rows: one per item id, in the owner's order. Drawing asks the grid, not the model.
class PhotoGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void setIds(const QStringList &ids);
    const QStringList &ids() const { return m_ids; }
    int row(const QString &id) const { return m_rows.value(id, -1); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_ids.size()); }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList m_ids;
    QHash<QString, int> m_rows;
};
