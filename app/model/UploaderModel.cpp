#include "UploaderModel.h"

#include "FilePathBytes.h"
#include "Log.h"
#include "LogText.h"
#include "OutsideFileCheck.h"
#include "PlatformPaths.h"
#include "QN7DoneIndex.h"
#include "QN7ImportError.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <memory>

UploaderModel &UploaderModel::shared()
{
    // Leaked on purpose: a station torn down during static destruction would outlive Qt.
    static UploaderModel *const model = new UploaderModel;
    return *model;
}

UploaderModel::UploaderModel(QObject *parent) : QObject(parent)
{
    // Links left by a copy that ended while adding files whose names are not UTF-8 (the links
    // go, never what they point to).
    QDir(PlatformPaths::handOverLinkFolder()).removeRecursively();
    m_sets = {UploadSet{QStringLiteral("qn7"), QStringLiteral("qn7")}};
    for (const UploadSet &set : std::as_const(m_sets)) {
        const auto log = [set](QN7UploadLogLevel level, const QString &line) { stationLog(level, line, set); };
        // Read on a worker: a large index must not hold up the first upload or the window.
        auto index =
            std::make_shared<QN7DoneIndex>(QN7DoneIndex::defaultFileURL(set.id), QN7DoneIndex::Load::inBackground, log);
        auto *station = new QN7UploadStation(QN7UploadPrefs::forSet(set.id), set.id, index, true, log, this);
        connect(station, &QN7UploadStation::countsChanged, this, &UploaderModel::countsChanged);
        m_stations.insert(set.id, station);
    }
}

UploaderModel::~UploaderModel() = default;

QN7UploadStation &UploaderModel::firstStation() const
{
    return *m_stations.value(m_sets.first().id);
}

void UploaderModel::receive(const QList<QUrl> &urls)
{
    QByteArrayList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << QFile::encodeName(url.toLocalFile());
    receivePaths(paths);
}

void UploaderModel::receivePaths(const QByteArrayList &paths)
{
    Log::shared().info(QStringLiteral("upload"),
                       QStringLiteral("Received %1 item(s) from outside the window").arg(paths.size()));
    if (paths.isEmpty() || m_quitting)
        return;
    const bool busy = m_outsideAdding || firstStation().importState();
    m_outside.append({paths, busy});
    if (busy)
        Log::shared().info(QStringLiteral("upload"),
                           QStringLiteral("Files are being added: the %1 item(s) from outside are added after that "
                                          "(%2 request(s) waiting)")
                               .arg(paths.size())
                               .arg(m_outside.size()));
    addNextOutside();
}

void UploaderModel::addNextOutside()
{
    if (m_outsideAdding || m_outside.isEmpty() || m_quitting)
        return;
    QN7UploadStation &station = firstStation();
    // A running import (a drop on the window, files put back from the done list) ends by
    // clearing its progress; the next request goes then.
    if (station.importState()) {
        connect(station.queue(), &QN7UploadQueue::importProgressChanged, this, &UploaderModel::addNextOutside,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    disconnect(station.queue(), &QN7UploadQueue::importProgressChanged, this, &UploaderModel::addNextOutside);
    const OutsideRequest request = m_outside.takeFirst();
    m_outsideAdding = true;
    m_addingItems = request.paths.size();
    // Every path is looked at on disk, up to some 140,000 of them: on a worker, the answer
    // handed back only while the model is there.
    const QByteArray folder = QFile::encodeName(station.prefs().forUploadFolder().toLocalFile());
    const QString staging = PlatformPaths::handOverLinkFolder();
    const QPointer<UploaderModel> self(this);
    WorkerPools::start(WorkerPools::Pool::userInitiated, [self, request, folder, staging] {
        const OutsideFileCheck::Result sorted = OutsideFileCheck::sort(request.paths, folder, staging);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, sorted] {
                for (const OutsideFileCheck::Line &line : sorted.log) {
                    if (line.error)
                        Log::shared().error(QStringLiteral("upload"), line.text);
                    else
                        Log::shared().info(QStringLiteral("upload"), line.text);
                }
                if (self)
                    self->outsideSorted(request, sorted.urls, sorted.notAdded, sorted.stagedPaths);
                else
                    for (const QString &folder : sorted.stagedPaths)
                        QDir(folder).removeRecursively();
            },
            Qt::QueuedConnection);
    });
}

void UploaderModel::outsideSorted(const OutsideRequest &request, const QList<QUrl> &urls, const QStringList &notAdded,
                                  const QStringList &staged)
{
    const auto removeStaged = [staged] {
        for (const QString &folder : staged)
            QDir(folder).removeRecursively();
    };
    // The quit has said what this request did not add.
    if (m_quitting) {
        removeStaged();
        return;
    }
    if (request.waited)
        Log::shared().info(
            QStringLiteral("upload"),
            QStringLiteral("Adding the %1 item(s) from outside the window that waited").arg(request.paths.size()));
    auto *watcher = new QFutureWatcher<QN7ImportResult>(this);
    m_addingWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, urls, notAdded, removeStaged] {
        watcher->deleteLater();
        removeStaged();
        // Stopped by the quit, which says what was not added.
        if (m_quitting) {
            try {
                if (watcher->future().resultCount() > 0)
                    m_importedAtQuit = watcher->future().result().imported.size();
            } catch (const QN7ImportError &) {
                m_importedAtQuit = 0;
            }
            return;
        }
        m_outsideAdding = false;
        m_addingItems = 0;
        outsideFinished(request, urls, notAdded, watcher->future());
        addNextOutside();
    });
    // The station keeps only file URLs; with none left it does nothing.
    watcher->setFuture(firstStation().addFiles(urls));
}

QStringList UploaderModel::dropWaitingOutside()
{
    m_quitting = true;
    QStringList lines;
    // The request being added stops before its next file; what of it is not in forUpload yet is
    // not added, and said as the requests behind it are.
    if (m_outsideAdding) {
        QN7UploadStation &station = firstStation();
        const std::optional<QN7ImportProgress> progress = station.importState();
        const bool counted = progress && progress->total > 0;
        const qsizetype total = counted ? progress->total : m_addingItems;
        qsizetype notAdded = counted ? progress->total - progress->completed : m_addingItems;
        station.cancelImport();
        // The file being copied may still be placed: the count waits (briefly) for the import to
        // end, so no file said not added turns up in forUpload after all.
        if (QFutureWatcher<QN7ImportResult> *watcher = m_addingWatcher; watcher && !m_importedAtQuit) {
            constexpr int stopWaitMs = 2000;
            QEventLoop loop;
            connect(watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(stopWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (counted && m_importedAtQuit)
            notAdded = total - *m_importedAtQuit;
        const QString noun = counted ? QStringLiteral("file(s)") : QStringLiteral("item(s)");
        Log::shared().error(QStringLiteral("upload"),
                            QStringLiteral("Not added, the program quit while adding them: %1 of the %2 %3 from "
                                           "outside the window being added")
                                .arg(notAdded)
                                .arg(total)
                                .arg(noun));
        lines << QStringLiteral("%1 of %2 %3 being added: not added, the program quit")
                     .arg(notAdded)
                     .arg(total)
                     .arg(noun);
    }
    // The names a line shows of one request; the rest are counted.
    constexpr qsizetype shownPaths = 100;
    for (const OutsideRequest &request : std::as_const(m_outside)) {
        QStringList paths;
        for (const QByteArray &path : request.paths) {
            if (paths.size() < shownPaths)
                paths << escapeLogText(FilePathBytes::logText(path));
            const qsizetype slash = path.lastIndexOf('/');
            lines << FilePathBytes::readableName(slash < 0 ? path : path.mid(slash + 1)) +
                         QStringLiteral(": not added, the program quit before its turn");
        }
        if (request.paths.size() > shownPaths)
            paths << QStringLiteral("and %1 more").arg(request.paths.size() - shownPaths);
        Log::shared().error(QStringLiteral("upload"),
                            QStringLiteral("Not added, the program quit before their turn: the %1 item(s) from outside "
                                           "the window that waited: ")
                                    .arg(request.paths.size()) +
                                paths.join(QStringLiteral("; ")));
    }
    m_outside.clear();
    return lines;
}

void UploaderModel::outsideFinished(const OutsideRequest &request, const QList<QUrl> &urls, const QStringList &missing,
                                    const QFuture<QN7ImportResult> &future)
{
    QStringList lines = missing;
    try {
        // Raises what the import threw.
        QFuture<QN7ImportResult>(future).waitForFinished();
        // No result: nothing there to add (said above, file by file).
        const QN7ImportResult r = future.resultCount() > 0 ? future.result() : QN7ImportResult();
        for (const QN7ImportResult::Failure &failure : r.failed)
            lines << failure.name + QStringLiteral(": ") + failure.reason;
        for (const QString &name : r.notMedia)
            lines << name + QStringLiteral(": not a photo or movie+thumbnail");
        for (const QString &name : r.skippedLoneHalf)
            lines << name + QStringLiteral(": half of a movie pair, its name is taken");
        if (r.cancelled)
            lines << QStringLiteral("Adding was cancelled after %1 file(s)").arg(r.imported.size());
    } catch (const QN7ImportError &error) {
        // Another import began between the look and the start (a drop while the folder was
        // walked): this request waits for it, first in line again.
        if (error.kind() == QN7ImportError::Kind::alreadyImporting) {
            m_outside.prepend({request.paths, true});
            Log::shared().info(QStringLiteral("upload"),
                               QStringLiteral("Files are being added: the %1 item(s) from outside are added after that "
                                              "(%2 request(s) waiting)")
                                   .arg(urls.size())
                                   .arg(m_outside.size()));
            return;
        }
        lines << QStringLiteral("Could not add: ") + error.description();
    }
    if (lines.isEmpty())
        return;
    // What the look before the import left out has its own lines already.
    QStringList escaped;
    for (const QString &line : std::as_const(lines).mid(missing.size()))
        escaped << escapeLogText(line);
    if (!escaped.isEmpty())
        Log::shared().error(QStringLiteral("upload"),
                            QStringLiteral("Not all items from outside the window were added: ") +
                                escaped.join(QStringLiteral("; ")));
    Q_EMIT outsideNotAdded(lines);
}

int UploaderModel::sendingCount() const
{
    int n = 0;
    for (const QN7UploadStation *station : m_stations)
        n += station->counts().sending;
    return n;
}

FolderCounts UploaderModel::folderCounts() const
{
    // The stations' publications, not their queues now: the tray then never shows a count the
    // window's status line, footer and light did not show with it.
    FolderCounts sum;
    for (const QN7UploadStation *station : m_stations) {
        const FolderCounts c = folderCounts(station->counts());
        sum.waiting += c.waiting;
        sum.failed += c.failed;
        sum.unreadable = sum.unreadable || c.unreadable;
    }
    return sum;
}

FolderCounts UploaderModel::folderCounts(const QN7UploadCounts &counts)
{
    return {counts.waitingWith(true), counts.failed, counts.folderUnreadable};
}

void UploaderModel::stationLog(QN7UploadLogLevel level, const QString &message, const UploadSet &set)
{
    const QString line = u'[' + set.id + QStringLiteral("] ") + message;
    if (level == QN7UploadLogLevel::error)
        Log::shared().error(QStringLiteral("upload"), line);
    else
        Log::shared().info(QStringLiteral("upload"), line);
}
