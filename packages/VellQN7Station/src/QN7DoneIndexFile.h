#pragma once

#include "QN7DoneRecord.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The done index's files on disk, read as outside data: the index itself ("DoneIndex-<set>.json")
// and its journal beside it ("….json.journal"), one line per record made since the index was
// last written. Reading opens without blocking, accepts regular files only and reads at most
// maxBytes, so a FIFO, a device or a huge file in either place can neither hang nor exhaust the
// program; such a file, or one that does not decode, is moved aside. No Qt object, no main
// thread: the index loads through this on a worker. Neither file is read through a symbolic
// link: one in either place is moved aside like any other file that is not an index.
class QN7DoneIndexFile {
public:
    using Records = QMap<QString, QN7DoneRecord>;

    // A guard against what is not an index (a stray huge file), not a limit on history: about
    // four million records (a record takes about 270 bytes), far more than any done folder
    // holds at its top level. The index is never written larger than this.
    static constexpr qint64 maxBytes = qint64(1) << 30;

    struct Loaded {
        Records records;
        // Error lines for the log (a file moved aside, or one that could not be).
        QStringList problems;
        // Where a broken index was moved; empty when none was.
        QString setAside;
        // The index could be neither read nor moved aside: writing it would destroy it unseen.
        bool mustNotWrite = false;
        // Journal lines folded in; lines that did not decode and were left out.
        int journalRecords = 0;
        int journalBadLines = 0;
    };

    static QString journalPath(const QString &indexPath) { return indexPath + QStringLiteral(".journal"); }

    // Reads the index, then folds its journal in, line by line in order.
    static Loaded load(const QString &indexPath);

    // One journal line: the record in the index's own format, as a one-member object, and "\n".
    static QByteArray journalLine(const QString &key, const QN7DoneRecord &record);
    // Applies every whole line of a journal to records; a last line without its "\n" (cut off by
    // a crash) is left out silently. Returns the number of lines applied; `bad` counts the
    // others.
    static int applyJournal(const QByteArray &bytes, Records &records, int *bad = nullptr);

    enum class Read { ok, missing, notOurs, failed };
    // Reads path whole when it is a regular file of at most `limit` bytes that begins with "{" (or
    // is empty). notOurs: something else is there (a FIFO, a device, a socket, a symbolic link, a
    // larger file, one that begins otherwise); failed: it could not be read (permission, I/O).
    // `why` says which.
    static Read readBounded(const QString &path, qint64 limit, QByteArray *bytes, QString *why);

    // Renames path to "<path>.broken-<UTC time>" (a number added when that exists), never
    // replacing anything. The new path, or empty when the rename failed.
    static QString moveAside(const QString &path);
};
