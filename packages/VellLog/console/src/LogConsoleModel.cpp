/*
 * Mirrors a log sink into a filtered list model. The sink's signals drive it: take() handles
 * entries added at either end, trimFront() drops the oldest ones, and rebuild() starts over after
 * a clear or a filter change. m_mirror holds the category and filter result of each sink entry in
 * sink order, so a trim can be worked out without looking at the sink. m_rows holds only the
 * passing entries in the same order, and the two must change together.
 */
#include "LogConsoleModel.h"

#include "MemoryLogSink.h"

LogConsoleModel::LogConsoleModel(MemoryLogSink *sink, QObject *parent) : QAbstractListModel(parent), m_sink(sink)
{
    // The new entries must already be the last n of the sink's list when this runs: with 5 entries
    // and n = 2, take() starts at index 3.
    connect(sink, &MemoryLogSink::appended, this,
            [this](qsizetype n) { take(m_sink->entries().size() - n, n, false); });
    connect(sink, &MemoryLogSink::prepended, this, [this](qsizetype n) { take(0, n, true); });
    connect(sink, &MemoryLogSink::trimmedFront, this, &LogConsoleModel::trimFront);
    connect(sink, &MemoryLogSink::cleared, this, &LogConsoleModel::rebuild);
    rebuild();
}

int LogConsoleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LogConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row()).formattedLine();
    return {};
}

bool LogConsoleModel::matches(const LogEntry &entry) const
{
    // A lower level value is more severe: with Info as the limit, Error and Info pass and Debug
    // does not.
    if (int(entry.level) > int(m_minLevel))
        return false;
    if (m_category != QLatin1StringView(allCategories) && entry.category != m_category)
        return false;
    return m_search.isEmpty() || entry.message.contains(m_search, Qt::CaseInsensitive) ||
           entry.category.contains(m_search, Qt::CaseInsensitive);
}

void LogConsoleModel::setFilter(LogLevel minLevel, const QString &category, const QString &search)
{
    if (minLevel == m_minLevel && category == m_category && search == m_search)
        return;
    m_minLevel = minLevel;
    m_category = category;
    m_search = search;
    rebuild();
}

// Sets changed only when a category appears or vanishes, and leaves an earlier true in place, so a
// loop can pass one flag through. A count going from 2 to 1 reports nothing; 1 to 0 does.
void LogConsoleModel::countCategory(const QString &category, int delta, bool &changed)
{
    int &count = m_categoryCounts[category];
    const bool was = count > 0;
    count += delta;
    const bool is = count > 0;
    // The reference dies with the entry: nothing reads it after the removal.
    if (!is)
        m_categoryCounts.remove(category);
    changed = changed || was != is;
}

void LogConsoleModel::take(qsizetype from, qsizetype count, bool atFront)
{
    const QList<LogEntry> &entries = m_sink->entries();
    QList<Mirror> mirror;
    QList<LogEntry> shown;
    bool categoriesMoved = false;
    for (qsizetype i = from; i < from + count; ++i) {
        const LogEntry &e = entries.at(i);
        const bool pass = matches(e);
        mirror.append(Mirror{e.category, pass});
        countCategory(e.category, 1, categoriesMoved);
        if (pass)
            shown.append(e);
    }
    if (atFront)
        m_mirror = mirror + m_mirror;
    else
        m_mirror.append(mirror);
    // beginInsertRows() takes an inclusive range that must not be empty: two passing entries after
    // three rows are announced as 3 to 4.
    if (!shown.isEmpty()) {
        const int at = atFront ? 0 : int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at + int(shown.size()) - 1);
        if (atFront)
            m_rows = shown + m_rows;
        else
            m_rows.append(shown);
        endInsertRows();
    }
    if (categoriesMoved)
        Q_EMIT categoriesChanged();
    Q_EMIT countsChanged();
}

void LogConsoleModel::trimFront(qsizetype count)
{
    count = std::min(count, m_mirror.size());
    qsizetype shown = 0;
    bool categoriesMoved = false;
    for (qsizetype i = 0; i < count; ++i) {
        // Rows keep the mirror's order, so the passing entries among the trimmed ones are exactly
        // the first rows.
        shown += m_mirror.at(i).shown ? 1 : 0;
        countCategory(m_mirror.at(i).category, -1, categoriesMoved);
    }
    m_mirror.remove(0, count);
    if (shown > 0) {
        beginRemoveRows(QModelIndex(), 0, int(shown) - 1);
        m_rows.remove(0, shown);
        endRemoveRows();
    }
    if (categoriesMoved)
        Q_EMIT categoriesChanged();
    Q_EMIT countsChanged();
}

void LogConsoleModel::rebuild()
{
    beginResetModel();
    m_mirror.clear();
    m_rows.clear();
    // Counting again from zero would flag every category as new, so the old names are kept for
    // comparison.
    const QStringList before = m_categoryCounts.keys();
    m_categoryCounts.clear();
    bool unused = false;
    if (m_sink) {
        for (const LogEntry &e : m_sink->entries()) {
            const bool pass = matches(e);
            m_mirror.append(Mirror{e.category, pass});
            countCategory(e.category, 1, unused);
            if (pass)
                m_rows.append(e);
        }
    }
    endResetModel();
    if (m_categoryCounts.keys() != before)
        Q_EMIT categoriesChanged();
    Q_EMIT countsChanged();
}

QStringList LogConsoleModel::categories() const
{
    return QStringList{QString::fromLatin1(allCategories)} + m_categoryCounts.keys();
}

QString LogConsoleModel::copyText() const
{
    QStringList lines;
    lines.reserve(m_rows.size());
    for (const LogEntry &e : m_rows)
        lines.append(e.formattedLine());
    return lines.join(u'\n');
}
