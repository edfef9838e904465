#include "QN7OwnMoves.h"

#include "QN7UploadItem.h"

#include <QDir>

namespace {

bool hidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

QString withSlash(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

} // namespace

QN7OwnMoves::QN7OwnMoves()
{
    m_clock = [] {
        static const QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock.elapsed();
    };
}

void QN7OwnMoves::setFolders(const QString &forUpload, const QString &done)
{
    const QString up = withSlash(forUpload);
    const QString dn = withSlash(done);
    if (up == m_forUpload && dn == m_done)
        return;
    m_forUpload = up;
    m_done = dn;
    m_leftForUpload.clear();
    m_arrivedDone.clear();
}

void QN7OwnMoves::noteDone(const QList<QN7UploadItem> &rows)
{
    if (m_done.isEmpty())
        return;
    const qint64 now = m_clock();
    for (const QN7UploadItem &row : rows) {
        const QString path = QDir::cleanPath(row.id);
        if (!path.startsWith(m_done) || path.size() == m_done.size())
            continue;
        const QString inside = path.mid(m_done.size());
        const qsizetype slash = inside.indexOf(QLatin1Char('/'));
        // What the done folder's watch sees: the file, or the subfolder it went into.
        m_arrivedDone.insert(slash < 0 ? inside : inside.left(slash), now);
        // A file keeps its subfolder: one from the top of the upload folder lies at the top of
        // the done folder, under the name it had (or, kept beside another, a new one).
        if (slash < 0 && !row.fileName.isEmpty())
            m_leftForUpload.insert(row.fileName, now);
    }
}

bool QN7OwnMoves::forUploadReportIsOnlyOwnMoves(const FolderEntryChanges &changes)
{
    forgetOld();
    // A folder whose mode changed is listed again whatever its names say: it may no longer be
    // readable, and a paused queue would not look again by itself.
    return onlyOwn(m_leftForUpload, changes.left, changes.arrived, changes.unknown) && !changes.folderChanged;
}

bool QN7OwnMoves::doneReportIsOnlyOwnMoves(const FolderEntryChanges &changes)
{
    forgetOld();
    return onlyOwn(m_arrivedDone, changes.arrived, changes.left, changes.unknown) && !changes.folderChanged;
}

bool QN7OwnMoves::onlyOwn(QHash<QString, qint64> &own, const QSet<QString> &expected, const QSet<QString> &foreign,
                          bool unknown)
{
    bool only = !unknown;
    for (const QString &name : foreign)
        if (!hidden(name))
            only = false;
    for (const QString &name : expected) {
        if (hidden(name))
            continue;
        // Matched or not, a name this report holds is settled by it.
        if (own.remove(name) == 0)
            only = false;
    }
    if (unknown)
        own.clear();
    return only;
}

void QN7OwnMoves::forgetOld()
{
    const qint64 before = m_clock() - forgetAfterMs;
    auto old = [before](const auto &it) { return it.value() < before; };
    m_leftForUpload.removeIf(old);
    m_arrivedDone.removeIf(old);
}
