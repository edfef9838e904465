#pragma once

#include "QN7DoneActionJob.h"

#include <QFutureWatcher>
#include <QStringList>

// Move to Trash: removes chosen done entries, a movie together with its thumbnail, on the
// user-initiated pool, reporting progress per entry (at most every 0.1 s, and the last one) and
// logging every failure and the tally at its end.
class QN7MoveToTrashJob : public QN7DoneActionJob {
    Q_OBJECT

public:
    // Removes one done file; called off the main thread.
    using RemoveFunction = std::function<bool(const QString &path, QString *error)>;

    struct Result {
        int rows = 0;         // entries all of whose files were removed
        int files = 0;        // files removed
        QStringList failures; // "name: error", one per file that could not be removed
        bool cancelled = false;
        bool operator==(const Result &) const = default;
    };

    // doneFiles: the chosen entries by their done files' paths (a movie by its movie file).
    QN7MoveToTrashJob(const QStringList &doneFiles, const QStringList &movieExtensions, RemoveFunction remove,
                      LogFunction log, QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void finished(const QN7MoveToTrashJob::Result &result);

private:
    void workDone();

    QStringList m_doneFiles;
    QStringList m_movieExtensions;
    RemoveFunction m_remove;
    QFutureWatcher<Result> m_watcher;
};
