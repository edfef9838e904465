/*
 * Shows the folder index and a list of finished items as one flat list: the index's entries first,
 * in its order, then the finished ones, newest first. Waiting rows are built on demand by
 * m_makeItem, so no copy of them is kept here. A listener set on the index turns its callbacks
 * into the model's row signals, while addDone signals its own changes and refresh and refreshAll
 * announce changed content in the waiting rows.
 */
#include "QN7QueueModel.h"

#include "QN7FolderIndex.h"

// Nested in the model because the begin and end functions are protected there. Index positions
// serve as row numbers unchanged, which holds only while the waiting entries come first.
class QN7QueueModel::IndexListener : public QN7FolderIndex::Listener {
public:
    explicit IndexListener(QN7QueueModel *model) : m(model) {}
    void beginInsert(qsizetype pos) override { m->beginInsertRows({}, int(pos), int(pos)); }
    void endInsert() override { m->endInsertRows(); }
    void beginRemove(qsizetype pos) override { m->beginRemoveRows({}, int(pos), int(pos)); }
    void endRemove() override { m->endRemoveRows(); }
    void beginReset() override { m->beginResetModel(); }
    void endReset() override { m->endResetModel(); }
    void entryChanged(qsizetype pos) override
    {
        const QModelIndex i = m->index(int(pos));
        Q_EMIT m->dataChanged(i, i);
    }

private:
    QN7QueueModel *m;
};

QN7QueueModel::QN7QueueModel(const QN7FolderIndex *index, ItemMaker makeItem, QObject *parent)
    : QAbstractListModel(parent)
    , m_index(index)
    , m_makeItem(std::move(makeItem))
    , m_listener(std::make_unique<IndexListener>(this))
{
    // The index outlives no model that listens to it: the queue owns both and drops the
    // model first.
    const_cast<QN7FolderIndex *>(m_index)->setListener(m_listener.get());
}

QN7QueueModel::~QN7QueueModel()
{
    // The body runs before the members are destroyed, so the index lets go of the listener while
    // it still exists.
    const_cast<QN7FolderIndex *>(m_index)->setListener(nullptr);
}

int QN7QueueModel::waitingCount() const
{
    return int(m_index->size());
}

int QN7QueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_index->size() + m_done.size());
}

QN7UploadItem QN7QueueModel::item(int row) const
{
    const qsizetype waiting = m_index->size();
    if (row < 0 || row >= waiting + m_done.size())
        return {};
    // With 3 waiting entries, row 2 is the last of them and row 4 is m_done.at(1).
    return row < waiting ? m_makeItem(m_index->at(row)) : m_done.at(row - waiting);
}

QList<QN7UploadItem> QN7QueueModel::rows() const
{
    QList<QN7UploadItem> out;
    out.reserve(m_index->size() + m_done.size());
    for (const QN7Entry &e : m_index->sorted())
        out << m_makeItem(e);
    out << m_done;
    return out;
}

QList<QN7UploadItem> QN7QueueModel::waitingRows() const
{
    QList<QN7UploadItem> out;
    out.reserve(m_index->size());
    for (const QN7Entry &e : m_index->sorted())
        out << m_makeItem(e);
    return out;
}

int QN7QueueModel::rowOfPath(const QString &path) const
{
    return int(m_index->position(path));
}

void QN7QueueModel::beginBatch()
{
    ++m_batchDepth;
}

void QN7QueueModel::endBatch()
{
    // Batches nest: only the end that brings the depth back to 0 emits, and an end without a begin
    // does nothing.
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        Q_EMIT batchFinished();
}

QVariant QN7QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QN7UploadItem it = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return it.fileName;
    case ItemRole:
        return QVariant::fromValue(it);
    case IdRole:
        return it.id;
    case KindRole:
        return toString(it.kind);
    case StateRole:
        return toString(it.state.kind());
    case CodeRole:
        return it.code;
    case MessageRole:
        return it.state.message();
    default:
        return {};
    }
}

QHash<int, QByteArray> QN7QueueModel::roleNames() const
{
    // Starting from the base names keeps the standard roles, such as display, available to QML.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ItemRole, "item");
    names.insert(IdRole, "id");
    names.insert(KindRole, "kind");
    names.insert(StateRole, "state");
    names.insert(CodeRole, "code");
    names.insert(MessageRole, "message");
    return names;
}

void QN7QueueModel::refresh(const QString &path)
{
    const qsizetype pos = m_index->position(path);
    if (pos < 0)
        return;
    const QModelIndex i = index(int(pos));
    Q_EMIT dataChanged(i, i);
}

void QN7QueueModel::refreshAll()
{
    // Without this check the last row below would be -1. Finished rows are not announced.
    if (m_index->isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_index->size()) - 1));
}

void QN7QueueModel::addDone(const QN7UploadItem &row, qsizetype limit)
{
    // The newest finished row goes directly after the waiting ones, so with 3 waiting it becomes
    // row 3.
    const int first = int(m_index->size());
    beginInsertRows({}, first, first);
    m_done.prepend(row);
    endInsertRows();
    // Trims the oldest rows, at the end. With 3 waiting, a limit of 50 and 51 finished, rowCount()
    // is 54, so row 53 goes, which is m_done index 50.
    if (m_done.size() > limit) {
        const int extra = int(m_done.size() - limit);
        const int last = rowCount() - 1;
        beginRemoveRows({}, last - extra + 1, last);
        m_done.remove(limit, extra);
        endRemoveRows();
    }
}
