#pragma once

#include "DoneUploadsModel.h"

#include <QSortFilterProxyModel>

#include <functional>
#include <optional>

// The done model's entries that pass the account filter, in model order. Without a filter every
// row passes and nothing is looked up.
class DoneVisibleEntries : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using Accepts = std::function<bool(const DoneUploadEntry &)>;

    explicit DoneVisibleEntries(DoneUploadsModel *model, QObject *parent = nullptr);

    // An empty function shows every entry. Re-filters at once.
    void setAccepts(Accepts accepts);
    // Whether the entry with an id is ticked; none while nothing can be ticked. While it gives a
    // value, rows are checkable (for screen readers: a checkable row in its checked state).
    using Checks = std::function<std::optional<bool>(const QString &id)>;
    void setChecks(Checks checks) { m_checks = std::move(checks); }
    // The ticks (or whether rows can be ticked) changed.
    void checksChanged();

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const DoneUploadEntry *entry(const QModelIndex &index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DoneUploadsModel *m_model;
    Accepts m_accepts;
    Checks m_checks;
};
