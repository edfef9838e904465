#pragma once

#include "DoneUploadsModel.h"

#include <QSortFilterProxyModel>

#include <functional>

// The done model's entries that pass the account filter, in model order. Without a filter every
// row passes and nothing is looked up.
class DoneVisibleEntries : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using Accepts = std::function<bool(const DoneUploadEntry &)>;

    explicit DoneVisibleEntries(DoneUploadsModel *model, QObject *parent = nullptr);

    // An empty function shows every entry. Re-filters at once.
    void setAccepts(Accepts accepts);
    const DoneUploadEntry *entry(const QModelIndex &index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DoneUploadsModel *m_model;
    Accepts m_accepts;
};
