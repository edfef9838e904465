#pragma once

#include "QN7UploadItem.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>

class QN7FolderIndex;
struct QN7Entry;

// The queue's rows as a list model: the files of the upload folder in path order, then the
// recently done items, newest first. Rows are made when asked for, from the folder index and the
// state of the queue's jobs, so a change costs one row insert, remove or change, never a copy of
// the list; a view attaches to it directly. Main thread only.
class QN7QueueModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the whole QN7UploadItem
        IdRole,                      // the file's path
        KindRole,                    // QN7ItemKind as its text
        StateRole,                   // QN7ItemState::Kind as its text
        CodeRole,
        MessageRole, // a failed row's message
    };

    using ItemMaker = std::function<QN7UploadItem(const QN7Entry &)>;

    QN7QueueModel(const QN7FolderIndex *index, ItemMaker makeItem, QObject *parent = nullptr);
    ~QN7QueueModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QN7UploadItem item(int row) const;
    // Every row (a copy, O(N)): for callers that want them all at once.
    QList<QN7UploadItem> rows() const;
    // The rows of the files in the upload folder, without the done rows (a copy, O(N)).
    QList<QN7UploadItem> waitingRows() const;
    // The row of a file of the upload folder, -1 when it has none (O(log N)).
    int rowOfPath(const QString &path) const;
    int waitingCount() const;
    const QList<QN7UploadItem> &doneRows() const { return m_done; }

    // A waiting file's row may show another state.
    void refresh(const QString &path);
    // Every waiting row may show another state (another retry delay, say).
    void refreshAll();
    // A done row at the top of the done rows, and at most `limit` of them kept.
    void addDone(const QN7UploadItem &row, qsizetype limit);
    // Brackets many row changes made at once (a relist's patch): a view that cannot follow a
    // change row by row may wait for batchFinished() and catch up once. Nested calls count.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batchDepth > 0; }

Q_SIGNALS:
    void batchFinished();

private:
    class IndexListener;
    friend class IndexListener;

    const QN7FolderIndex *m_index;
    ItemMaker m_makeItem;
    QList<QN7UploadItem> m_done;
    std::unique_ptr<IndexListener> m_listener;
    int m_batchDepth = 0;
};
