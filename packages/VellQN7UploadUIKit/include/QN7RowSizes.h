#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

// File sizes of list rows, read off the main thread once per key and only when a row asks (that
// is, when it is painted). A list keys them by the row's file, so that a size stays while its
// file's row moves between groups. A size that cannot be read stays absent.
class QN7RowSizes : public QObject {
    Q_OBJECT

public:
    explicit QN7RowSizes(QObject *parent = nullptr);

    // The sum of the sizes of paths that could be read, once known; starts the read on first ask.
    std::optional<qint64> size(const QString &identity, const QStringList &paths);
    // Forgets identities not in keep.
    void retain(const QSet<QString> &keep);
    int reads() const { return m_reads; }

Q_SIGNALS:
    void sizeRead(const QString &identity);

private:
    QHash<QString, std::optional<qint64>> m_known;
    QSet<QString> m_pending;
    int m_reads = 0;
};
