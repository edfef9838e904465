#pragma once

#include "QN7UploadLogLevel.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

// What the done-folder actions have in common, in the manner of a KDE job: made by the one who
// wants the work, started with start(), reporting progress, ending with one finished signal that
// carries the job's own result (declared by each job) and then deleting itself. The job owns its
// work and the watchers of it; deleting the job drops the outcome of work under way, which still
// runs to its end. cancel() asks the work to stop at its next step; the result then says so.
class QN7DoneActionJob : public QObject {
    Q_OBJECT

public:
    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;

    explicit QN7DoneActionJob(LogFunction log, QObject *parent = nullptr) : QObject(parent), m_log(std::move(log)) {}

    // Starts the work; a job starts once.
    virtual void start() = 0;
    void cancel() { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }

Q_SIGNALS:
    // completed of total steps (entries for a removal), on the main thread.
    void progress(int completed, int total);

protected:
    void log(QN7UploadLogLevel level, const QString &line) const
    {
        if (m_log)
            m_log(level, line);
    }
    // Shared with the work on the pool, which may outlive the job.
    const std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);

private:
    LogFunction m_log;
};
