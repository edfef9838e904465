#pragma once

#include "LogEntry.h"

#include <QAbstractListModel>
#include <QMap>
#include <QPointer>

class MemoryLogSink;

// The console's rows: the sink's entries that pass the level, category and search filter, in
// order. It follows the sink row by row (appended, put in front, trimmed, cleared), so a new
// entry costs one filter test, not a pass over the whole list; only a filter change rebuilds.
// The categories of all entries, shown or not, are counted the same way.
class LogConsoleModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr auto allCategories = "All";

    explicit LogConsoleModel(MemoryLogSink *sink, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const LogEntry &entry(int row) const { return m_rows.at(row); }
    qsizetype totalCount() const { return m_mirror.size(); }

    void setFilter(LogLevel minLevel, const QString &category, const QString &search);
    LogLevel minLevel() const { return m_minLevel; }
    QString category() const { return m_category; }
    QString search() const { return m_search; }

    bool matches(const LogEntry &entry) const;
    // "All", then every category among the entries in ascending order.
    QStringList categories() const;
    // The shown rows' formatted lines joined by line feeds, none after the last.
    QString copyText() const;

Q_SIGNALS:
    void categoriesChanged();
    void countsChanged();

private:
    struct Mirror {
        QString category;
        bool shown;
    };
    void take(qsizetype from, qsizetype count, bool atFront);
    void trimFront(qsizetype count);
    void rebuild();
    void countCategory(const QString &category, int delta, bool &changed);

    QPointer<MemoryLogSink> m_sink;
    QList<Mirror> m_mirror; // one per sink entry
    QList<LogEntry> m_rows;
    QMap<QString, int> m_categoryCounts;
    LogLevel m_minLevel = LogLevel::Info;
    QString m_category = QString::fromLatin1(allCategories);
    QString m_search;
};
