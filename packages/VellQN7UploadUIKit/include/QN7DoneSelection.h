#pragma once

#include "DoneUploadEntry.h"

#include <QList>
#include <QObject>
#include <QSet>

// The done list's selection mode and the ids of the chosen entries. The queue section owns it,
// so leaving the done tab can end selection mode; the done tab reads and changes it.
class QN7DoneSelection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isSelecting() const { return m_selecting; }
    const QSet<QString> &ids() const { return m_ids; }
    bool contains(const QString &id) const { return m_ids.contains(id); }

    // Turning selection mode off also empties the selection.
    void setSelecting(bool on);
    void toggle(const QString &id);
    void setIds(const QSet<QString> &ids);
    void remove(const QList<DoneUploadEntry> &entries);
    // Drops every id that is not among the given ones.
    void keepOnly(const QSet<QString> &shown);

Q_SIGNALS:
    void changed();

private:
    bool m_selecting = false;
    QSet<QString> m_ids;
};
