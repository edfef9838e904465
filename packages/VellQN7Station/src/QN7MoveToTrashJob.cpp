/*
 * Removes the files of the chosen done entries on a worker pool and reports the outcome. start()
 * hands copies of the job's data to the worker, which works through the entries and fills one
 * tally; the future watcher carries progress and the end of the run back to the job. workDone()
 * then logs the tally, emits finished() and schedules the job's deletion, so a job serves one run
 * and must be created with new.
 */
#include "QN7MoveToTrashJob.h"

#include "LogText.h"
#include "QN7DoneEntryFiles.h"
#include "WorkerPools.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

QN7MoveToTrashJob::QN7MoveToTrashJob(const QStringList &doneFiles, const QStringList &movieExtensions,
                                     RemoveFunction remove, LogFunction log, QObject *parent)
    : QN7DoneActionJob(std::move(log), parent)
    , m_doneFiles(doneFiles)
    , m_movieExtensions(movieExtensions)
    , m_remove(std::move(remove))
{
    // The watcher also tells the start of the range (0); the entries' reports begin at 1.
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int completed) {
        if (completed > 0)
            Q_EMIT progress(completed, int(m_doneFiles.size()));
    });
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &QN7MoveToTrashJob::workDone);
}

void QN7MoveToTrashJob::start()
{
    // The worker gets copies and does not capture the job itself, so it never reaches into the
    // job's members from another thread.
    const QStringList paths = m_doneFiles;
    const QStringList movieExtensions = m_movieExtensions;
    const RemoveFunction remove = m_remove;
    const auto cancelled = m_cancelled;
    m_watcher.setFuture(QtConcurrent::run(WorkerPools::pool(WorkerPools::Pool::userInitiated),
                                          [paths, movieExtensions, remove, cancelled](QPromise<Result> &promise) {
                                              Result tally;
                                              QN7DoneEntryFiles entries(movieExtensions);
                                              promise.setProgressRange(0, int(paths.size()));
                                              QElapsedTimer sinceReport; // invalid: the first entry is always reported
                                              for (int i = 0; i < paths.size(); ++i) {
                                                  // Looked at between entries only: an entry once
                                                  // begun has all its files tried, and what was
                                                  // removed before the cancel stays in the tally.
                                                  if (cancelled->load()) {
                                                      tally.cancelled = true;
                                                      break;
                                                  }
                                                  const QStringList files = entries.filesFor(paths.at(i));
                                                  int removed = 0;
                                                  for (const QString &file : files) {
                                                      QString error;
                                                      // A file that can't be removed is noted and the rest
                                                      // are still tried.
                                                      if (remove(file, &error)) {
                                                          ++tally.files;
                                                          ++removed;
                                                      } else {
                                                          tally.failures << QFileInfo(file).fileName() +
                                                                                QStringLiteral(": ") + error;
                                                      }
                                                  }
                                                  // An entry counts only when all its files went. With
                                                  // two files and one failure, files grows by 1, rows
                                                  // stays as it was and failures gets one line; an
                                                  // entry without files counts nowhere.
                                                  if (!files.isEmpty() && removed == files.size())
                                                      ++tally.rows;
                                                  const bool last = i + 1 == paths.size();
                                                  // Limits reports to one per 100 ms, besides the
                                                  // first and the last. Four entries ending at 0, 40,
                                                  // 120 and 130 ms report 1, 3 and 4.
                                                  if (!sinceReport.isValid() || sinceReport.elapsed() > 100 || last) {
                                                      sinceReport.start();
                                                      promise.setProgressValue(i + 1);
                                                  }
                                              }
                                              // A cancelled run gets here too, since the loop is
                                              // left by break; workDone() needs a result to read.
                                              promise.addResult(tally);
                                          }));
}

void QN7MoveToTrashJob::workDone()
{
    const Result tally = m_watcher.future().result();
    for (const QString &failure : tally.failures)
        log(QN7UploadLogLevel::error, QStringLiteral("Move to Trash: could not remove ") + escapeLogText(failure) +
                                          QStringLiteral(" from doneUpload"));
    log(QN7UploadLogLevel::info, QStringLiteral("Move to Trash: ") + QString::number(tally.rows) +
                                     QStringLiteral(" doneUpload item(s), ") + QString::number(tally.files) +
                                     QStringLiteral(" file(s)"));
    Q_EMIT finished(tally);
    // The deletion waits for the event loop, so slots called directly by finished() can still use
    // the job.
    deleteLater();
}
