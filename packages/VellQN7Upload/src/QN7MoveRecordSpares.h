#pragma once

#include <QByteArray>
#include <QString>

// Move records whose jobs are over, kept to hold the next intent. Writing an intent over a spare
// record of the same size and syncing its data is a plain data write: no file is created, so the
// file system commits no metadata, which is what made each new record cost a journal commit
// (waiting behind whatever the disk was writing back). A spare reads as {"jobs":[]} followed by
// blanks: a record of no job, which recovery removes without a word.
class QN7MoveRecordSpares {
public:
    // The bytes of a new record, padded with blanks to whole blocks so that later intents fit.
    static QByteArray padded(const QByteArray &bytes);
    static bool isSpare(const QByteArray &bytes);

    // Writes `bytes` over one of `folder`'s spares, the rest of it blank, and syncs its data:
    // the spare's path, or empty when there is none that fits (then a new record is needed).
    static QString overwrite(const QString &folder, const QByteArray &bytes);
    // The record's jobs are over: it becomes a spare (its blanking synced when `durable`), or is
    // removed when enough are kept.
    static void release(const QString &path, bool durable);
};
