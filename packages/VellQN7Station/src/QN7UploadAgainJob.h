#pragma once

#include "QN7DoneActionJob.h"
#include "QN7DoneFileIdentity.h"
#include "QN7ImportResult.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QStringList>
#include <QUrl>

// Upload Again: puts chosen done entries back into the upload folder through the import and then
// deletes the done copies of the entries that made it back. Three steps, each watched by the
// job: the entries' files are looked up on the user-initiated pool (a movie counts only with its
// thumbnail); the complete entries are imported; the done copies of the entries all of whose
// files came back are deleted there, each only while its path still names the file that was
// chosen. Progress goes 1, 2, 3 of 3 as the steps end. A done copy whose file did not come back
// is never deleted; a cancel takes effect before the import, never between it and the deletion.
class QN7UploadAgainJob : public QN7DoneActionJob {
    Q_OBJECT

public:
    // Starts the import of the files and gives its outcome (a QN7ImportError when it threw).
    using ImportFunction = std::function<QFuture<QN7ImportResult>(const QList<QUrl> &files)>;
    // Whether an import runs already; the job then imports nothing.
    using BusyFunction = std::function<bool()>;

    struct Result {
        enum class Outcome {
            gone,          // none of the chosen entries is complete in the done folder any more
            importRunning, // another import ran: nothing imported, nothing deleted
            importFailed,  // the import threw (its step has logged it): nothing deleted
            cancelled,     // cancelled before the import: nothing imported, nothing deleted
            uploaded,      // imported; the done copies of the entries that came back deleted
        };
        Outcome outcome = Outcome::gone;
        int chosen = 0;
        // With one chosen entry: a movie whose movie file is still in the done folder.
        bool singleMovieLacksThumbnail = false;
        QStringList completeNames; // the chosen file's name of each complete entry, in order
        int missing = 0;           // chosen entries that were not complete
        int entriesBack = 0;       // complete entries all of whose files came back
        QN7ImportResult import;
        QStringList failures;  // "name: error" of done copies that could not be deleted
        QStringList keptNewer; // names of done copies kept: a newer upload took their place
        bool operator==(const Result &) const = default;
    };

    // doneFiles: the chosen entries by their done files' paths, photos and movies only.
    QN7UploadAgainJob(const QStringList &doneFiles, const QStringList &movieExtensions, BusyFunction importRunning,
                      ImportFunction import, LogFunction log, QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void finished(const QN7UploadAgainJob::Result &result);

private:
    struct DoneFile {
        QString path;
        QN7DoneFileIdentity identity;
    };
    struct Collected {
        QList<QList<DoneFile>> complete; // in the chosen order, a movie before its thumbnail
        QStringList completeNames;
        int missing = 0;
        bool singleMovieLacksThumbnail = false;
    };
    struct Deletion {
        QStringList failures;
        QStringList keptNewer;
    };
    void collected();
    void imported();
    void deleted();
    void finish(Result::Outcome outcome);

    QStringList m_doneFiles;
    QStringList m_movieExtensions;
    BusyFunction m_importRunning;
    ImportFunction m_import;
    Collected m_collected;
    Result m_result;
    QFutureWatcher<Collected> m_collecting;
    QFutureWatcher<QN7ImportResult> m_importing;
    QFutureWatcher<Deletion> m_deleting;
};
