#pragma once

#include "QN7HalfPairFlag.h"
#include "QN7QueueGroups.h"
#include "QN7QueueRow.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>

class QN7QueueModel;

// The forUpload list as a flat model: the queue's waiting rows paired and grouped, with the
// group headers as rows of their own ("Sending · …" above the sending rows, "Waiting · …" above
// the rest) while something sends or something is incomplete, and all rows without headers
// otherwise. It follows the queue model's row signals: every insert, remove or change there
// becomes the inserts, removes and changes of the grouped rows it causes (headers and their
// counts, pairing and group moves included); only a reset of the queue model resets it.
class QN7ForUploadsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        EntryKindRole = Qt::UserRole + 1, // Entry::Kind
        QueueRowRole,                     // QN7QueueRow (rows only)
        IdentityRole,                     // "sending|<path>", "waiting|<path>", "all|<path>"
        HeaderTextRole,
        HeaderWarningRole,                // empty for none
        FlagRole,                         // QN7HalfPairFlag as int, -1 for none
    };

    struct Entry {
        enum class Kind { row, sendingHeader, waitingHeader };
        Kind kind = Kind::row;
        QN7QueueRow row;
        QString group; // "sending", "waiting" or "all" for rows
        QString headerText;
        QString headerWarning;
        int flag = -1;

        QString key() const;      // stable while the entry keeps its place in the order
        QString identity() const; // group, "|", path
        bool operator==(const Entry &) const = default;
    };

    explicit QN7ForUploadsModel(QN7QueueModel *source, QObject *parent = nullptr);

    // The description of a list row for screen readers (its state); headers are described by
    // their warning.
    void setDescriber(std::function<QString(const QModelIndex &)> describer) { m_describer = std::move(describer); }
    // The station's half-pair flags (row flags and the incomplete count follow them).
    void setHalfPairFlags(const QHash<QString, QN7HalfPairFlag> &flags);
    void setLocale(const QLocale &locale);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<Entry> &entries() const { return m_entries; }
    // The queue's waiting items (the done rows left out), in queue order.
    const QList<QN7UploadItem> &items() const { return m_items; }
    // The row showing path, -1 when none does.
    int rowOf(const QString &path) const;
    // True while some failed row counts down to its next attempt.
    bool hasCountdowns() const { return m_countdowns > 0; }

    // The entries a fresh build from the items gives.
    static QList<Entry> build(const QList<QN7UploadItem> &items, const QHash<QString, QN7HalfPairFlag> &flags,
                              const QLocale &locale = QLocale());

private:
    void reloadAll();
    void update();
    void takeWaitingItems();
    void reindex();

    QN7QueueModel *m_source;
    QList<QN7UploadItem> m_source_rows; // every source row, done ones included, by source row
    QList<QN7UploadItem> m_items;
    QHash<QString, QN7HalfPairFlag> m_flags;
    QLocale m_locale;
    QList<Entry> m_entries;
    QHash<QString, int> m_rowOfPath;
    int m_countdowns = 0;
    std::function<QString(const QModelIndex &)> m_describer;
};

Q_DECLARE_METATYPE(QN7QueueRow)
