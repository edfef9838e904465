#pragma once

#include "QN7DoneIndex.h"
#include "QN7MovedJob.h"
#include "QN7UploadItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QN7UploadQueue;
struct QN7UploadConfig;

// The done recorder: records every file the queue moves into the done folder in the done index,
// under the set, account and location it was sent with, keyed by its path inside the done folder.
// A record is made the moment the queue reports the move, so a crash right after it loses none;
// then recorded() hands the moved files on, so that whoever follows it (the done list) finds
// their records made. Without a done index it records nothing and still hands them on. Main
// thread only.
class QN7DoneRecorder : public QObject {
    Q_OBJECT

public:
    QN7DoneRecorder(QN7UploadQueue *queue, std::shared_ptr<QN7DoneIndex> index, const QString &setID,
                    QObject *parent = nullptr);

    // Raised once by every recording run that added records, and by raiseRevision().
    int revision() const { return m_revision; }
    // The views' labels changed for another reason (the index finished loading).
    void raiseRevision();
    // The newest done row that the recording has seen.
    const std::optional<QString> &lastRecordedID() const { return m_lastRecordedID; }
    // Records the done rows that reached the done folder since the last run.
    void record();

Q_SIGNALS:
    void revisionChanged();
    // A job's files reached the done folder and their records are made: their done rows, the
    // first file of the job first.
    void recorded(const QList<QN7UploadItem> &rows);

private:
    struct SentDone {
        QString id;
        QString fileName;
        QString account;
        QString locationID;
        QUuid move{};
        QDateTime answeredAt{}; // invalid: recorded at the time of recording
    };
    void onUploadDone(const QList<QN7UploadItem> &rows, const QN7UploadConfig &sentWith, const QN7MovedJob &move);
    // The index's key of a done file: its path inside the done folder (its name when outside).
    QString keyOf(const QString &path, const QString &fileName) const;

    QN7UploadQueue *m_queue;
    std::shared_ptr<QN7DoneIndex> m_index;
    QString m_setID;
    int m_revision = 0;
    std::optional<QString> m_lastRecordedID;
    // Done rows not yet recorded, newest first, with the destination they were sent to.
    QList<SentDone> m_unrecorded;
};
