// The queue's side of importing dropped files: what the import reads from the queue and what
// it hands back (new files, replaced files, wake-ups, progress).

#include "QN7ImportRunner.h"
#include "QN7LogText.h"
#include "QN7UploadQueue.h"

#include <QDir>

QFuture<QN7ImportResult> QN7UploadQueue::importFiles(const QList<QUrl> &urls)
{
    if (!m_importer) {
        QN7ImportRunner::Hooks hooks;
        // Names in these lines are outside text.
        hooks.log = [this](const QString &line) { log(qn7LogSafe(line)); };
        hooks.progressChanged = [this](const std::optional<QN7ImportProgress> &progress) {
            setImportProgress(progress);
        };
        hooks.busyFiles = [this] {
            QList<QUrl> files;
            for (const QStringList &paths : std::as_const(m_inFlightRows))
                for (const QString &path : paths)
                    files.append(QUrl::fromLocalFile(path));
            return files;
        };
        hooks.fileAdded = [this](const QUrl &url) { fileAdded(url.toLocalFile()); };
        // New content must become stable again and carries no retry delay of the old one.
        hooks.fileReplaced = [this](const QUrl &url) {
            const QString path = QDir::cleanPath(url.toLocalFile());
            m_sizeSeen.remove(path);
            m_failedAt.remove(path);
        };
        hooks.wake = [this] { wakeForImport(); };
        m_importer = new QN7ImportRunner(std::move(hooks), this);
    }
    return m_importer->importFiles(urls, m_config);
}

void QN7UploadQueue::cancelImport()
{
    if (m_importer)
        m_importer->cancelImport();
}

bool QN7UploadQueue::importCancelRequested() const
{
    return m_importer && m_importer->isCancelRequested();
}

void QN7UploadQueue::wakeForImport()
{
    // The new files are in the index already: a waiting pass schedules them without a listing.
    if (m_processing) {
        wakeWaiters();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { runPass(false); }, Qt::QueuedConnection);
}
