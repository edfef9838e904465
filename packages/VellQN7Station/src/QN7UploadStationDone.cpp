// The station's done list and done records: the refresh of the done-folder model, the pruning
// of the done index after scans, and the recording of every file the queue moves into the done
// folder.

#include "QN7UploadStation.h"

#include "QN7UploadQueue.h"

#include <QDir>
#include <QTimeZone>

#include <memory>

QN7UploadStation::QN7UploadStation(const QN7UploadPrefs &prefs, const QString &setID, bool checksAccount,
                                   LogFunction log, QObject *parent)
    : QN7UploadStation(prefs, setID, nullptr, checksAccount, std::move(log), parent)
{
}

void QN7UploadStation::setDoneListLimit(int limit)
{
    if (limit == m_doneListLimit)
        return;
    m_doneListLimit = limit;
    emit doneListLimitChanged();
}

void QN7UploadStation::refreshDone(bool force)
{
    m_done->refresh(m_queue->config().doneFolder, m_doneListLimit, force);
    if (!m_doneIndex)
        return;
    // Only a scan that read the folder says which files are gone: before the first one, or
    // after one that failed, pruning would drop the records of files that are still there.
    if (m_done->isLoaded() && m_done->lastScanSucceeded())
        m_doneIndex->prune(m_done->fileNames(), donePruneAgeSeconds);
}

void QN7UploadStation::startDoneRecords()
{
    // Every refresh rereads the folder; one line per cause is enough, and a read that works
    // again lets the next failure be told anew.
    auto lastFailure = std::make_shared<QString>();
    connect(m_done, &DoneUploadsModel::scanFailed, this,
            [this, lastFailure](const QString &folder, const QString &reason) {
                const QString line = QStringLiteral("Can't read the done folder ") + QDir::cleanPath(folder) +
                                     QStringLiteral(" — ") + reason +
                                     QStringLiteral("; the done list keeps what it showed");
                if (line == *lastFailure)
                    return;
                *lastFailure = line;
                log(QN7UploadLogLevel::error, line);
            });
    connect(m_done, &DoneUploadsModel::scanFinished, this, [lastFailure](bool ok) {
        if (ok)
            lastFailure->clear();
    });
    // The done list places each file an upload moved in as one row, after its record is made;
    // reading the folder again stays for changes made outside the program.
    const auto placeInDoneList = [this] {
        connect(m_queue, &QN7UploadQueue::uploadDone, m_done, [this](const QList<QN7UploadItem> &rows) {
            QStringList paths;
            for (const QN7UploadItem &row : rows)
                paths << row.id;
            m_done->addMoved(paths);
        });
    };
    if (!m_doneIndex) {
        placeInDoneList();
        return;
    }
    if (!m_doneIndex->isLoaded())
        connect(m_doneIndex.get(), &QN7DoneIndex::loaded, this, [this] {
            // The labels and records the views show come with it; a prune held back until now
            // runs with the last scan's names.
            if (m_done->isLoaded() && m_done->lastScanSucceeded())
                m_doneIndex->prune(m_done->fileNames(), donePruneAgeSeconds);
            ++m_doneIndexRevision;
            emit doneIndexRevisionChanged();
        });
    const QList<QN7UploadItem> &rows = m_queue->recentlyDone();
    if (!rows.isEmpty())
        m_lastRecordedDoneID = rows.first().id;
    connect(m_queue, &QN7UploadQueue::uploadDone, this, &QN7UploadStation::onUploadDone);
    placeInDoneList();
    connect(m_queue, &QN7UploadQueue::recentlyDoneChanged, this, &QN7UploadStation::doneRowsChanged);
}

void QN7UploadStation::onUploadDone(const QList<QN7UploadItem> &rows, const QN7UploadConfig &sentWith)
{
    // The queue lists a job's later files above its earlier ones.
    for (const QN7UploadItem &row : rows)
        m_unrecordedDone.prepend({row.id, row.fileName, sentWith.account, sentWith.locationID});
    // Recorded now, not when the posted run comes: the index journals each record as it is
    // made, so a crash right after the move loses none.
    recordDone();
}

void QN7UploadStation::doneRowsChanged()
{
    // Every change of the done rows until the posted run comes is handled by that one run.
    if (m_recordDoneQueued)
        return;
    m_recordDoneQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recordDoneQueued = false;
            recordDone();
        },
        Qt::QueuedConnection);
}

void QN7UploadStation::recordDone()
{
    if (!m_doneIndex)
        return;
    QString root = QDir::cleanPath(m_queue->config().doneFolder.toLocalFile());
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QList<QN7UploadItem> &rows = m_queue->recentlyDone();
    m_lastRecordedDoneID = rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id);
    if (m_unrecordedDone.isEmpty())
        return;
    // Whole seconds: the file keeps no more, and a record read back must equal the one made.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Oldest first, so that of two rows with the same done name the newer one's record stays.
    for (auto it = m_unrecordedDone.crbegin(); it != m_unrecordedDone.crend(); ++it) {
        const QString path = QDir::cleanPath(it->id);
        const bool inside = !root.isEmpty() && path.size() > root.size() && path.startsWith(root);
        m_doneIndex->setRecord({m_setID, it->account, it->locationID, now},
                               inside ? path.mid(root.size()) : it->fileName);
    }
    m_unrecordedDone.clear();
    ++m_doneIndexRevision;
    emit doneIndexRevisionChanged();
}

std::optional<QN7DoneRecord> QN7UploadStation::doneRecord(const DoneUploadEntry &entry) const
{
    return m_doneIndex ? m_doneIndex->record(entry.fileName) : std::nullopt;
}
