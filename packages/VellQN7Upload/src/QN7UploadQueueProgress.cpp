// Byte progress of running jobs and the upload speed, kept by the progress tracker; the queue
// tells it when jobs start and end, and lets go of the progress objects of files that left.

#include "QN7UploadQueue.h"

namespace {

QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    return urls;
}

} // namespace

QSharedPointer<QN7ItemProgress> QN7UploadQueue::progressObject(const QString &path)
{
    m_progressPaths.insert(path);
    return m_progress->progressObject(QUrl::fromLocalFile(path));
}

void QN7UploadQueue::onProgress(const QString &key, qint64 sent, qint64 total)
{
    m_progress->onProgress(QUrl::fromLocalFile(key), sent, total);
}

void QN7UploadQueue::jobProgressStarted(const QString &key, const QStringList &files)
{
    m_progress->jobStarted(QUrl::fromLocalFile(key), urlsOf(files));
}

void QN7UploadQueue::forgetProgress(const QString &key, const QStringList &files)
{
    m_progress->jobEnded(QUrl::fromLocalFile(key), urlsOf(files));
    for (const QString &f : files)
        m_progressPaths.remove(f);
}

void QN7UploadQueue::updateRate(Nanos)
{
    m_progress->updateRate();
}

void QN7UploadQueue::onBytesPerSecondChanged(double value)
{
    setBytesPerSecond(value);
}

void QN7UploadQueue::dropProgressObject(const QString &path)
{
    if (!m_progressPaths.contains(path))
        return;
    // A running job still shows its progress there; its end lets go of it.
    for (const QStringList &files : std::as_const(m_inFlightRows))
        if (files.contains(path))
            return;
    m_progressPaths.remove(path);
    // Ending a "job" that only this file makes, and that no running job carries, resets the
    // file's object to none and lets go of it.
    const QUrl url = QUrl::fromLocalFile(path);
    m_progress->jobEnded(url, {url});
}

void QN7UploadQueue::pruneProgressObjects()
{
    if (m_progressPaths.isEmpty())
        return;
    const QList<QString> paths(m_progressPaths.cbegin(), m_progressPaths.cend());
    for (const QString &path : paths)
        if (!m_index.contains(path))
            dropProgressObject(path);
}
