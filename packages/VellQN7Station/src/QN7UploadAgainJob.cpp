/*
 * Chains three asynchronous steps, each started by the slot that handles the end of the one
 * before: start() records the identity of every file found, collected() imports the complete
 * entries, imported() picks the copies to delete and deleted() reports. The pool's lambdas work on
 * copies and return their findings, so the job's members are touched only by its own methods. Each
 * slot either starts the next step or calls finish(), which emits the result and schedules the
 * job's deletion. The job must therefore be created with new and can be started only once.
 */
#include "QN7UploadAgainJob.h"

#include "LogText.h"
#include "QN7DoneEntryFiles.h"
#include "QN7ImportError.h"
#include "WorkerPools.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QN7UploadAgainJob::QN7UploadAgainJob(const QStringList &doneFiles, const QStringList &movieExtensions,
                                     BusyFunction importRunning, ImportFunction import, LogFunction log,
                                     QObject *parent)
    : QN7DoneActionJob(std::move(log), parent)
    , m_doneFiles(doneFiles)
    , m_movieExtensions(movieExtensions)
    , m_importRunning(std::move(importRunning))
    , m_import(std::move(import))
{
    m_result.chosen = int(m_doneFiles.size());
    // Connected before any future is set, so that a step that ends at once is not missed.
    connect(&m_collecting, &QFutureWatcherBase::finished, this, &QN7UploadAgainJob::collected);
    connect(&m_importing, &QFutureWatcherBase::finished, this, &QN7UploadAgainJob::imported);
    connect(&m_deleting, &QFutureWatcherBase::finished, this, &QN7UploadAgainJob::deleted);
}

void QN7UploadAgainJob::start()
{
    const QStringList kept = m_doneFiles;
    const QStringList movieExtensions = m_movieExtensions;
    m_collecting.setFuture(
        QtConcurrent::run(WorkerPools::pool(WorkerPools::Pool::userInitiated), [kept, movieExtensions] {
            Collected c;
            QN7DoneEntryFiles entries(movieExtensions);
            for (const QString &path : kept) {
                const QStringList files = entries.filesFor(path);
                const bool movie = entries.isMovie(path);
                QList<DoneFile> entry;
                // A file whose identity can't be taken is left out, which makes its entry too
                // short for the test below.
                for (const QString &file : files)
                    if (const auto identity = QN7DoneFileIdentity::of(file))
                        entry.append({file, *identity});
                // A photo needs one file, a movie two, with the chosen path first. A clip.mp4
                // without its thumbnail has 1 of 2 and counts as missing.
                if (entry.size() == (movie ? 2 : 1) && entry.first().path == path) {
                    c.complete.append(entry);
                    c.completeNames << nameOf(path);
                } else {
                    ++c.missing;
                }
            }
            // Tests only that the movie file exists, so it is set for a complete movie too; read
            // it together with missing.
            c.singleMovieLacksThumbnail =
                kept.size() == 1 && entries.isMovie(kept.first()) && QFileInfo::exists(kept.first());
            return c;
        }));
}

// Callers return right after this. The job stays valid while the signal's direct receivers run and
// goes once control is back in the event loop.
void QN7UploadAgainJob::finish(Result::Outcome outcome)
{
    m_result.outcome = outcome;
    Q_EMIT finished(m_result);
    deleteLater();
}

void QN7UploadAgainJob::collected()
{
    m_collected = m_collecting.future().result();
    const Collected &c = m_collected;
    m_result.singleMovieLacksThumbnail = c.singleMovieLacksThumbnail;
    m_result.completeNames = c.completeNames;
    m_result.missing = c.missing;
    Q_EMIT progress(1, 3);
    // The order decides the outcome: with nothing complete the result is gone, even if the job was
    // cancelled as well.
    if (c.complete.isEmpty())
        return finish(Result::Outcome::gone);
    // The last look at the cancel flag. From the import on the job runs to its end, so files
    // already brought back don't keep their done copies because of a late cancel.
    if (isCancelled())
        return finish(Result::Outcome::cancelled);
    if (m_importRunning && m_importRunning())
        return finish(Result::Outcome::importRunning);
    QList<QUrl> urls;
    QStringList names;
    for (const auto &entry : c.complete)
        for (const DoneFile &file : entry) {
            urls << QUrl::fromLocalFile(file.path);
            names << nameOf(file.path);
        }
    const QLocale locale;
    // Counts entries, not files: 21 movies are logged as 21 items and 42 files, while 20 movies
    // still have all 40 names listed.
    if (c.complete.size() > 20)
        log(QN7UploadLogLevel::info, QStringLiteral("Upload Again: ") + locale.toString(qlonglong(c.complete.size())) +
                                         QStringLiteral(" item(s), ") + locale.toString(qlonglong(urls.size())) +
                                         QStringLiteral(" file(s)"));
    else
        log(QN7UploadLogLevel::info,
            QStringLiteral("Upload Again: ") + escapeLogText(names.join(QStringLiteral(" + "))));
    m_importing.setFuture(m_import(urls));
}

void QN7UploadAgainJob::imported()
{
    try {
        // result() rethrows here what the import threw on its own thread.
        m_result.import = m_importing.future().result();
    } catch (const QN7ImportError &) {
        // The import step has logged it; every done copy stays.
        return finish(Result::Outcome::importFailed);
    }
    Q_EMIT progress(2, 3);
    const QN7ImportResult &result = m_result.import;
    QSet<QString> back;
    for (const QUrl &url : result.imported)
        back.insert(url.fileName());
    QHash<QString, QString> renamedTo;
    for (const auto &rename : result.renamed)
        renamedTo.insert(rename.from, rename.to);
    // A file is back under its own name or under the one the import gave it: with clip.mp4 renamed
    // to clip-2.mp4, finding clip-2.mp4 among the imported names is enough.
    auto isBack = [&](const QString &name) {
        return back.contains(name) || (renamedTo.contains(name) && back.contains(renamedTo.value(name)));
    };
    // Only copies that are now placed in the upload folder are deleted.
    QList<DoneFile> toDelete;
    for (const auto &entry : std::as_const(m_collected.complete)) {
        // All or nothing for each entry: when a movie came back but its thumbnail didn't, both
        // done copies stay.
        if (std::all_of(entry.begin(), entry.end(), [&](const DoneFile &f) { return isBack(nameOf(f.path)); })) {
            toDelete.append(entry);
            ++m_result.entriesBack;
        }
    }
    // Runs with an empty list too, so that deleted() ends the job in that case as well;
    // entriesBack is then 0.
    m_deleting.setFuture(QtConcurrent::run(WorkerPools::pool(WorkerPools::Pool::userInitiated), [toDelete] {
        Deletion deletion;
        for (const DoneFile &file : toDelete) {
            QString error;
            // The identity taken in start() is compared again, because an upload during the import
            // may have put another file at the same path. That one is kept and listed apart from
            // the failures.
            switch (QN7DoneFileIdentity::removeIfUnchanged(file.path, file.identity, &error)) {
            case QN7DoneFileIdentity::Removal::removed:
                break;
            case QN7DoneFileIdentity::Removal::keptChanged:
                deletion.keptNewer << nameOf(file.path);
                break;
            case QN7DoneFileIdentity::Removal::failed:
                deletion.failures << nameOf(file.path) + QStringLiteral(": ") + error;
                break;
            }
        }
        return deletion;
    }));
}

// Copies that could not be removed are logged and listed but don't change the outcome: the files
// are back in the upload folder, so it is still uploaded.
void QN7UploadAgainJob::deleted()
{
    const Deletion deletion = m_deleting.future().result();
    m_result.failures = deletion.failures;
    m_result.keptNewer = deletion.keptNewer;
    for (const QString &failure : deletion.failures)
        log(QN7UploadLogLevel::error, QStringLiteral("Upload Again: could not remove ") + escapeLogText(failure) +
                                          QStringLiteral(" from doneUpload"));
    for (const QString &name : deletion.keptNewer)
        log(QN7UploadLogLevel::info, QStringLiteral("Upload Again: kept ") + escapeLogText(name) +
                                         QStringLiteral(" in doneUpload: a newer upload took its place"));
    Q_EMIT progress(3, 3);
    finish(Result::Outcome::uploaded);
}
