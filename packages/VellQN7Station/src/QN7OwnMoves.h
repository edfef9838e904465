#pragma once

#include "FolderEntryChanges.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

struct QN7UploadItem;

// The station's own moves as its folder watches see them. Every file the queue moves into the
// done folder leaves the upload folder and arrives in the done folder, and both watches report
// it a quiet time later; reading either folder again for that would only find what the station
// already knows. This keeps the names those moves took out of the upload folder and put into the
// done folder (the top level only: the watches see nothing deeper) and tells a report that holds
// nothing else, so that only changes made outside the program have a folder read again.
//
// Hidden names never count: neither listing reads them. A name is matched once, by the first
// report that holds it, and forgotten after forgetAfterMs in any case, so that a report that
// came before the move was told (or never came) cannot hide a later change. Main thread only.
class QN7OwnMoves {
public:
    static constexpr qint64 forgetAfterMs = 10000;

    QN7OwnMoves();

    // The folders the moves go between (cleaned local paths); another pair forgets every move.
    void setFolders(const QString &forUpload, const QString &done);
    // A job's files reached the done folder: their done rows, as the queue reports them (the
    // row's id its path in the done folder, its file name the name it had in forUpload).
    void noteDone(const QList<QN7UploadItem> &rows);
    // Whether the upload folder's report holds nothing but files the station moved out (then the
    // folder need not be read again); the names it matched are forgotten.
    bool forUploadReportIsOnlyOwnMoves(const FolderEntryChanges &changes);
    // Whether the done folder's report holds nothing but the files and folders the moves put
    // there; the names it matched are forgotten.
    bool doneReportIsOnlyOwnMoves(const FolderEntryChanges &changes);

    // The names waiting to be matched, for tests.
    int pending() const { return int(m_leftForUpload.size() + m_arrivedDone.size()); }
    // Time as the station's clock reads it, for tests; in ms, monotonic.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    static bool onlyOwn(QHash<QString, qint64> &own, const QSet<QString> &expected, const QSet<QString> &foreign,
                        bool unknown);
    void forgetOld();

    QString m_forUpload;
    QString m_done;
    // Name -> when the move was told (ms on the clock).
    QHash<QString, qint64> m_leftForUpload;
    QHash<QString, qint64> m_arrivedDone;
    std::function<qint64()> m_clock;
};
