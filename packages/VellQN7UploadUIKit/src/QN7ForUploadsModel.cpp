#include "QN7ForUploadsModel.h"

#include "QN7QueueModel.h"

#include <QSet>

QString QN7ForUploadsModel::Entry::key() const
{
    switch (kind) {
    case Kind::sendingHeader: return QStringLiteral("#sending");
    case Kind::waitingHeader: return QStringLiteral("#waiting");
    case Kind::row: break;
    }
    // Rows outside the sending group keep their place when headers come and go.
    return (group == QLatin1String("sending") ? QStringLiteral("S|") : QStringLiteral("R|")) + row.item.id;
}

QString QN7ForUploadsModel::Entry::identity() const
{
    return group + QLatin1Char('|') + row.item.id;
}

QN7ForUploadsModel::QN7ForUploadsModel(QN7QueueModel *source, QObject *parent)
    : QAbstractListModel(parent), m_source(source)
{
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &p, int first, int last) {
        if (p.isValid())
            return;
        for (int i = first; i <= last; ++i)
            m_source_rows.insert(i, m_source->item(i));
        update();
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &p, int first, int last) {
        if (p.isValid())
            return;
        m_source_rows.remove(first, last - first + 1);
        update();
    });
    connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
        for (int i = a.row(); i <= b.row() && i < m_source_rows.size(); ++i)
            m_source_rows[i] = m_source->item(i);
        update();
    });
    connect(source, &QAbstractItemModel::rowsMoved, this, [this] {
        m_source_rows = m_source->rows();
        update();
    });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        m_source_rows = m_source->rows();
        update();
    });
    connect(source, &QAbstractItemModel::modelReset, this, &QN7ForUploadsModel::reloadAll);
    m_source_rows = source->rows();
    takeWaitingItems();
    m_entries = build(m_items, m_flags, m_locale);
    reindex();
}

void QN7ForUploadsModel::reloadAll()
{
    beginResetModel();
    m_source_rows = m_source->rows();
    takeWaitingItems();
    m_entries = build(m_items, m_flags, m_locale);
    reindex();
    endResetModel();
}

void QN7ForUploadsModel::takeWaitingItems()
{
    m_items.clear();
    m_items.reserve(m_source_rows.size());
    for (const QN7UploadItem &it : std::as_const(m_source_rows))
        if (it.state.kind() != QN7ItemState::Kind::done)
            m_items << it;
}

void QN7ForUploadsModel::reindex()
{
    m_rowOfPath.clear();
    m_countdowns = 0;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).kind == Entry::Kind::row) {
            m_rowOfPath.insert(m_entries.at(i).row.item.id, i);
            m_countdowns += m_entries.at(i).row.item.nextAttempt ? 1 : 0;
        }
}

void QN7ForUploadsModel::setHalfPairFlags(const QHash<QString, QN7HalfPairFlag> &flags)
{
    if (flags == m_flags)
        return;
    m_flags = flags;
    update();
}

void QN7ForUploadsModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    update();
}

QList<QN7ForUploadsModel::Entry> QN7ForUploadsModel::build(const QList<QN7UploadItem> &items,
                                                         const QHash<QString, QN7HalfPairFlag> &flags,
                                                         const QLocale &locale)
{
    const QList<QN7QueueRow> rows = queueRows(items);
    const QN7QueueGroups g = QN7QueueGroups::group(rows, flags);
    QList<Entry> out;
    out.reserve(rows.size() + 2);
    auto add = [&](const QList<QN7QueueRow> &list, const QString &group) {
        for (const QN7QueueRow &r : list) {
            Entry e;
            e.row = r;
            e.group = group;
            const auto f = flags.constFind(r.item.id);
            e.flag = f == flags.cend() ? -1 : int(f.value());
            out << e;
        }
    };
    if (!g.hasHeaders()) {
        add(rows, QStringLiteral("all"));
        return out;
    }
    if (!g.sending.isEmpty()) {
        Entry h;
        h.kind = Entry::Kind::sendingHeader;
        h.headerText = QN7QueueGroups::sendingTitle(g.sendingPhotos, g.sendingMovies, locale);
        out << h;
        add(g.sending, QStringLiteral("sending"));
    }
    if (!g.waiting.isEmpty()) {
        Entry h;
        h.kind = Entry::Kind::waitingHeader;
        h.headerText = QN7QueueGroups::waitingTitle(int(g.waiting.size()), locale);
        h.headerWarning = QN7QueueGroups::incompleteText(g.incomplete, locale);
        out << h;
        add(g.waiting, QStringLiteral("waiting"));
    }
    return out;
}

void QN7ForUploadsModel::update()
{
    takeWaitingItems();
    const QList<Entry> fresh = build(m_items, m_flags, m_locale);

    // Entries present before and after keep their relative order (the order is one total order
    // over keys), so the change is a set of removes, then a set of inserts, then changes.
    const qsizetype oldN = m_entries.size(), newN = fresh.size();
    qsizetype prefix = 0;
    while (prefix < oldN && prefix < newN && m_entries.at(prefix).key() == fresh.at(prefix).key())
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldN - prefix && suffix < newN - prefix
           && m_entries.at(oldN - 1 - suffix).key() == fresh.at(newN - 1 - suffix).key())
        ++suffix;

    QSet<QString> newKeys, oldKeys;
    for (qsizetype i = prefix; i < newN - suffix; ++i)
        newKeys.insert(fresh.at(i).key());
    for (qsizetype i = prefix; i < oldN - suffix; ++i)
        oldKeys.insert(m_entries.at(i).key());

    // Removes, from the back so that positions stay valid, in contiguous runs.
    for (qsizetype i = oldN - suffix - 1; i >= prefix;) {
        if (newKeys.contains(m_entries.at(i).key())) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first - 1 >= prefix && !newKeys.contains(m_entries.at(first - 1).key()))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Inserts, in contiguous runs; the kept entries are now in the new order.
    for (qsizetype i = prefix; i < newN - suffix;) {
        if (oldKeys.contains(fresh.at(i).key())) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < newN - suffix && !oldKeys.contains(fresh.at(last + 1).key()))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k)
            m_entries.insert(k, fresh.at(k));
        endInsertRows();
        i = last + 1;
    }
    Q_ASSERT(m_entries.size() == fresh.size());
    // Changes of kept entries, in contiguous runs.
    for (qsizetype i = 0; i < newN;) {
        if (m_entries.at(i) == fresh.at(i)) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < newN && !(m_entries.at(last + 1) == fresh.at(last + 1)))
            ++last;
        for (qsizetype k = i; k <= last; ++k)
            m_entries[k] = fresh.at(k);
        emit dataChanged(index(int(i)), index(int(last)));
        i = last + 1;
    }
    reindex();
}

int QN7ForUploadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int QN7ForUploadsModel::rowOf(const QString &path) const
{
    return m_rowOfPath.value(path, -1);
}

QVariant QN7ForUploadsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.kind == Entry::Kind::row ? e.row.item.fileName : e.headerText;
    case EntryKindRole:
        return int(e.kind);
    case QueueRowRole:
        return e.kind == Entry::Kind::row ? QVariant::fromValue(e.row) : QVariant();
    case IdentityRole:
        return e.kind == Entry::Kind::row ? e.identity() : QString();
    case HeaderTextRole:
        return e.headerText;
    case HeaderWarningRole:
        return e.headerWarning;
    case FlagRole:
        return e.flag;
    case Qt::AccessibleDescriptionRole:
        if (e.kind != Entry::Kind::row)
            return e.headerWarning;
        return m_describer ? m_describer(index) : QVariant();
    default:
        return {};
    }
}
