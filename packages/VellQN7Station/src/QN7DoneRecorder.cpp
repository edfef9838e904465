#include "QN7DoneRecorder.h"

#include "QN7UploadQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

QN7DoneRecorder::QN7DoneRecorder(QN7UploadQueue *queue, std::shared_ptr<QN7DoneIndex> index, const QString &setID,
                                 QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_index(std::move(index))
    , m_setID(setID)
{
    // The one follower of the queue's moves: records first, then hands the files on.
    connect(m_queue, &QN7UploadQueue::uploadDone, this, &QN7DoneRecorder::onUploadDone);
    if (!m_index)
        return;
    // A move's record goes only once the done records it protects are on disk: a power cut
    // before that finds the record and records the files again.
    m_queue->setRecordRelease([index = std::weak_ptr<QN7DoneIndex>(m_index)](std::function<void()> release) {
        if (const std::shared_ptr<QN7DoneIndex> i = index.lock())
            i->whenDurable(std::move(release));
    });
    // A move that a stop cut short after its records were made keeps them: the index is asked
    // once it is read.
    QN7UploadQueue::DoneRecords records;
    records.whenReadable = [self = QPointer<QN7DoneRecorder>(this)](std::function<void()> then) {
        if (!self)
            return;
        if (self->m_index->isLoaded())
            then();
        else
            connect(self->m_index.get(), &QN7DoneIndex::loaded, self, std::move(then), Qt::SingleShotConnection);
    };
    records.recordedBy = [self = QPointer<QN7DoneRecorder>(this)](const QString &target, const QUuid &move) {
        return self && self->m_index->madeBy(self->keyOf(target, QFileInfo(target).fileName()), move);
    };
    records.settled = [index = std::weak_ptr<QN7DoneIndex>(m_index)] {
        if (const std::shared_ptr<QN7DoneIndex> i = index.lock())
            i->forgetPrunedMoves();
    };
    m_queue->setDoneRecords(std::move(records));
    const QList<QN7UploadItem> &rows = m_queue->recentlyDone();
    if (!rows.isEmpty())
        m_lastRecordedID = rows.first().id;
}

QString QN7DoneRecorder::keyOf(const QString &path, const QString &fileName) const
{
    QString root = QDir::cleanPath(m_queue->config().doneFolder.toLocalFile());
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    const bool inside = !root.isEmpty() && clean.size() > root.size() && clean.startsWith(root);
    return inside ? clean.mid(root.size()) : fileName;
}

void QN7DoneRecorder::raiseRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

void QN7DoneRecorder::onUploadDone(const QList<QN7UploadItem> &rows, const QN7UploadConfig &sentWith,
                                   const QN7MovedJob &move)
{
    if (m_index) {
        // The queue lists a job's later files above its earlier ones.
        for (const QN7UploadItem &row : rows)
            m_unrecorded.prepend(
                {row.id, row.fileName, sentWith.account, sentWith.locationID, move.move, move.answeredAt});
        // Recorded now: the index journals each record as it is made, so a crash right after the
        // move loses none.
        record();
    }
    Q_EMIT recorded(rows);
}

void QN7DoneRecorder::record()
{
    if (!m_index)
        return;
    const QList<QN7UploadItem> &rows = m_queue->recentlyDone();
    m_lastRecordedID = rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id);
    if (m_unrecorded.isEmpty())
        return;
    // Whole seconds: the file keeps no more, and a record read back must equal the one made.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Oldest first, so that of two rows with the same done name the newer one's record stays.
    for (auto it = m_unrecorded.crbegin(); it != m_unrecorded.crend(); ++it) {
        // A move that came later than the service's answer (tried again, or finished by a start
        // after a stop) is recorded at the time the service took the files.
        const QDateTime at =
            it->answeredAt.isValid() ? QDateTime::fromSecsSinceEpoch(it->answeredAt.toSecsSinceEpoch(), Qt::UTC) : now;
        m_index->setRecord({m_setID, it->account, it->locationID, at, it->move}, keyOf(it->id, it->fileName));
    }
    m_unrecorded.clear();
    raiseRevision();
}
