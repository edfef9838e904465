#pragma once

#include "QN7ImportResult.h"
#include "QN7UploadCounts.h"
#include "QN7UploadItem.h"
#include "QN7UploadLogLevel.h"

#include <QByteArrayList>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QN7UploadStation;

// What the tray says of the upload folders: files waiting (being sent included), files failed
// and waiting for their retry, and whether a folder cannot be read (its numbers then unknown).
struct FolderCounts {
    int waiting = 0;
    int failed = 0;
    bool unreadable = false;
    bool operator==(const FolderCounts &) const = default;
};

// One destination of the uploader.
struct UploadSet {
    QString id;
    QString title;
    bool operator==(const UploadSet &) const = default;
};

// The application's one model: the fixed upload sets and a running station for each. Everything
// outside the upload machinery reaches it through here. Main thread only.
class UploaderModel : public QObject {
    Q_OBJECT
public:
    // Created on first use, never released: stations keep uploading until the process ends.
    static UploaderModel &shared();

    explicit UploaderModel(QObject *parent = nullptr);
    ~UploaderModel() override;

    const QList<UploadSet> &sets() const { return m_sets; }
    const QMap<QString, QN7UploadStation *> &stations() const { return m_stations; }
    // The first set's station; it always exists.
    QN7UploadStation &firstStation() const;

    // Files handed over from outside the window (a later launch, "Open With") go to the first
    // set's station. Nobody is there to try again, so a request that comes while files are being
    // added waits for that to end; requests are added one after another, in the order they came.
    // Each request is looked at on a worker first: what already waits in forUpload (by what the
    // file is, links followed), what is no regular file or lies in /proc or /sys, and what is not
    // there is said and left out. Paths are their bytes: a name need not be UTF-8.
    void receivePaths(const QByteArrayList &paths);
    // Local files among `urls`, as receivePaths.
    void receive(const QList<QUrl> &urls);
    // At quit: the request being added is stopped, and the outside requests still waiting for
    // their turn are not added. Says so in the log (for the one being added, how many of it were
    // not added) and returns one line per item for the person, as outsideNotAdded does; nothing
    // from outside is added after this.
    QStringList dropWaitingOutside();

    // From the stations' published counts, as the window shows them: the one rule of what waits,
    // for the tray, the launch bubble and the close dialog alike.
    int sendingCount() const;
    FolderCounts folderCounts() const;
    // What one station's published counts come to.
    static FolderCounts folderCounts(const QN7UploadCounts &counts);

    // What a station's line becomes in the shared log.
    static void stationLog(QN7UploadLogLevel level, const QString &message, const UploadSet &set);

Q_SIGNALS:
    // A station published new counts: any count may have changed.
    void countsChanged();
    // Part of an outside request was not added: one line per reason ("a.txt: not a photo or
    // movie+thumbnail"). Logged already; for the person who cannot see the window.
    void outsideNotAdded(const QStringList &lines);

private:
    void addNextOutside();
    struct OutsideRequest;
    // The worker's look at a request is back: what is left goes to the station.
    void outsideSorted(const OutsideRequest &request, const QList<QUrl> &urls, const QStringList &notAdded,
                       const QStringList &staged);
    void outsideFinished(const OutsideRequest &request, const QList<QUrl> &urls, const QStringList &missing,
                         const QFuture<QN7ImportResult> &future);

    QList<UploadSet> m_sets;
    QMap<QString, QN7UploadStation *> m_stations;
    // Outside requests in the order they came; `waited` when they came while files were added.
    struct OutsideRequest {
        QByteArrayList paths;
        bool waited = false;
    };
    QList<OutsideRequest> m_outside;
    bool m_outsideAdding = false;
    // The request being looked at or added, for the quit to count.
    qsizetype m_addingItems = 0;
    QPointer<QFutureWatcher<QN7ImportResult>> m_addingWatcher;
    // How many files of it the import placed, once it ended after the quit stopped it.
    std::optional<qsizetype> m_importedAtQuit;
    bool m_quitting = false;
};
