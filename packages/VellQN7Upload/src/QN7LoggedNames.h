#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Names the log has been told about while they stay: each name of a listing is said once, and
// said again only after a listing without it. What is remembered is exactly the last listing,
// so the set never outgrows the folder.
class QN7LoggedNames {
public:
    // Takes the names of this listing; returns those not in the last one, in this listing's
    // order.
    QStringList note(const QStringList &names);

    bool contains(const QString &name) const { return m_names.contains(name); }
    qsizetype size() const { return m_names.size(); }

private:
    QSet<QString> m_names;
};
