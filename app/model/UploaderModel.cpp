#include "UploaderModel.h"

#include "Log.h"
#include "LogText.h"
#include "QN7DoneIndex.h"
#include "QN7ImportError.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"

#include <QFileInfo>
#include <QFutureWatcher>

#include <memory>

UploaderModel &UploaderModel::shared()
{
    // Leaked on purpose: a station torn down during static destruction would outlive Qt.
    static UploaderModel *const model = new UploaderModel;
    return *model;
}

UploaderModel::UploaderModel(QObject *parent) : QObject(parent)
{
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
    Log::shared().info(QStringLiteral("upload"),
                       QStringLiteral("Received %1 item(s) from outside the window").arg(urls.size()));
    if (urls.isEmpty())
        return;
    const bool busy = m_outsideAdding || firstStation().importState();
    m_outside.append({urls, busy});
    if (busy)
        Log::shared().info(QStringLiteral("upload"),
                           QStringLiteral("Files are being added: the %1 item(s) from outside are added after that "
                                          "(%2 request(s) waiting)")
                               .arg(urls.size())
                               .arg(m_outside.size()));
    addNextOutside();
}

void UploaderModel::addNextOutside()
{
    if (m_outsideAdding || m_outside.isEmpty())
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
    // Named copies, not a structured binding: a lambda below captures them.
    const OutsideRequest request = m_outside.takeFirst();
    QList<QUrl> urls = request.urls;
    const bool waited = request.waited;
    // Lines said here already, each with a log line of its own.
    QStringList missing = takeOutWaiting(urls);
    // The station passes over what is not there; a name typed wrong on a command line would then
    // leave no trace at all.
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
            Log::shared().error(QStringLiteral("upload"),
                                QStringLiteral("Not added, no such file: ") + escapeLogText(url.toLocalFile()));
            missing << url.fileName() + QStringLiteral(": no such file");
        }
    if (waited)
        Log::shared().info(
            QStringLiteral("upload"),
            QStringLiteral("Adding the %1 item(s) from outside the window that waited").arg(urls.size()));
    m_outsideAdding = true;
    auto *watcher = new QFutureWatcher<QN7ImportResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, urls, missing] {
        watcher->deleteLater();
        m_outsideAdding = false;
        outsideFinished(urls, missing, watcher->future());
        addNextOutside();
    });
    // The station keeps only file URLs; with none left it does nothing.
    watcher->setFuture(station.addFiles(urls));
}

QStringList UploaderModel::takeOutWaiting(QList<QUrl> &urls) const
{
    const QString folder = QFileInfo(firstStation().prefs().forUploadFolder().toLocalFile()).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    QStringList lines;
    urls.removeIf([&](const QUrl &url) {
        if (!url.isLocalFile())
            return false;
        const QFileInfo info(url.toLocalFile());
        // The folder a file sits in, with its links resolved; the file's own name as it stands (a
        // link in forUpload is waiting there, wherever it points).
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent.isEmpty())
            return false;
        const QString where =
            info.isDir() && !info.isSymLink() ? info.canonicalFilePath() : parent + u'/' + info.fileName();
        if (where != folder && !where.startsWith(folder + u'/'))
            return false;
        Log::shared().info(QStringLiteral("upload"), QStringLiteral("Not added, already waiting in forUpload: ") +
                                                         escapeLogText(url.toLocalFile()));
        lines << url.fileName() + QStringLiteral(": already waiting in forUpload");
        return true;
    });
    return lines;
}

QStringList UploaderModel::dropWaitingOutside()
{
    // The names a line shows of one request; the rest are counted.
    constexpr qsizetype shownPaths = 100;
    QStringList lines;
    for (const OutsideRequest &request : std::as_const(m_outside)) {
        QStringList paths;
        for (const QUrl &url : request.urls) {
            if (paths.size() < shownPaths)
                paths << escapeLogText(url.isLocalFile() ? url.toLocalFile() : url.toString());
            lines << url.fileName() + QStringLiteral(": not added, the program quit before its turn");
        }
        if (request.urls.size() > shownPaths)
            paths << QStringLiteral("and %1 more").arg(request.urls.size() - shownPaths);
        Log::shared().error(QStringLiteral("upload"),
                            QStringLiteral("Not added, the program quit before their turn: the %1 item(s) from outside "
                                           "the window that waited: ")
                                    .arg(request.urls.size()) +
                                paths.join(QStringLiteral("; ")));
    }
    m_outside.clear();
    return lines;
}

void UploaderModel::outsideFinished(const QList<QUrl> &urls, const QStringList &missing,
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
            m_outside.prepend({urls, true});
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
    // Missing files have their own line already.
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
