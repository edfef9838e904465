/*
 * Holds the ids ticked in the done list and whether selection mode is on, and emits changed after
 * each call that altered either of them.
 */
#include "QN7DoneSelection.h"

void QN7DoneSelection::setSelecting(bool on)
{
    // Switching off while already off still goes on if ids remain, so that they are cleared.
    if (on == m_selecting && (on || m_ids.isEmpty()))
        return;
    m_selecting = on;
    if (!on)
        m_ids.clear();
    Q_EMIT changed();
}

void QN7DoneSelection::toggle(const QString &id)
{
    if (!m_ids.remove(id))
        m_ids.insert(id);
    Q_EMIT changed();
}

void QN7DoneSelection::setIds(const QSet<QString> &ids)
{
    if (ids == m_ids)
        return;
    m_ids = ids;
    Q_EMIT changed();
}

void QN7DoneSelection::remove(const QList<DoneUploadEntry> &entries)
{
    bool any = false;
    for (const DoneUploadEntry &e : entries)
        any |= m_ids.remove(e.id);
    if (any)
        Q_EMIT changed();
}

void QN7DoneSelection::keepOnly(const QSet<QString> &shown)
{
    const qsizetype before = m_ids.size();
    // Intersecting can only take ids away, so an equal size means nothing changed.
    m_ids.intersect(shown);
    if (m_ids.size() != before)
        Q_EMIT changed();
}
