#pragma once

#include "DoneUploadsModel.h"

#include <QIdentityProxyModel>

#include <functional>
#include <optional>

class DoneFilteredEntries;

// The done model's entries that pass the account filter, in model order. Without a filter every
// row passes and nothing is looked up: the rows are the done model's own, one to one, so a new
// done file costs one row whatever the list holds (a filtering proxy renumbers all its rows for
// each row placed above them). With a filter the rows go through a filtering proxy, which is
// set up only while a filter is in force.
class DoneVisibleEntries : public QIdentityProxyModel {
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
    // What a screen reader reads after a row's name: the rest of what the row shows.
    using Describes = std::function<QString(const DoneUploadEntry &)>;
    void setDescribes(Describes describes) { m_describes = std::move(describes); }

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const DoneUploadEntry *entry(const QModelIndex &index) const;

    bool isFiltering() const;

private:
    DoneUploadsModel *m_model;
    DoneFilteredEntries *m_filtered;
    Checks m_checks;
    Describes m_describes;
};
