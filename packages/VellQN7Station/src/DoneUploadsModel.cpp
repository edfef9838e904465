#include "DoneUploadsModel.h"

#include "WorkerPools.h"

#include "QN7Naming.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The done folder pairs by the service's own movie extensions, whatever the configuration says.
const QStringList &doneMovieExtensions()
{
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return list;
}

struct File {
    QString name;
    QN7ItemKind kind = QN7ItemKind::photo;
    qint64 ms = 0; // status-change time, milliseconds since the epoch
    qint64 size = 0;
};

struct Dated {
    qint64 ms;
    DoneUploadEntry entry;
};

qint64 millis(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The list's order: newest first, and of two at the same time the name first in code point
// order, so that a row placed by itself lands where a later scan puts it.
bool newerFirst(qint64 aMs, const QString &aID, qint64 bMs, const QString &bID)
{
    return aMs != bMs ? aMs > bMs : aID < bID;
}

// Where a done media file stands in the list: its entry's time, size and partner, or none for a
// thumbnail that is part of its movie's entry. Counts the file in `counts`. partnerOf(name)
// gives the record (name, ms, size) of a file that `partners` names.
struct Placed {
    qint64 ms;
    qint64 size;
    QString partnerName;
};

template <typename PartnerOf>
std::optional<Placed> placeMedia(const QString &name, QN7ItemKind kind, qint64 ms, qint64 size,
                                 const QHash<QString, QString> &partners, PartnerOf partnerOf,
                                 DoneUploadsBreakdown &counts)
{
    Placed placed{ms, size, QString()};
    switch (kind) {
    case QN7ItemKind::photo:
        ++counts.photos;
        break;
    case QN7ItemKind::movie: {
        const auto thumb = partners.constFind(name);
        if (thumb != partners.cend()) {
            const auto &t = partnerOf(*thumb);
            placed.partnerName = t.name;
            placed.ms = std::max(ms, t.ms);
            placed.size += t.size;
            ++counts.moviePairs;
        } else {
            ++counts.unpaired;
        }
        break;
    }
    case QN7ItemKind::movieThumbnail:
        // The paired thumbnail is part of its movie's entry; any other stands alone.
        if (partners.contains(name))
            return std::nullopt;
        ++counts.unpaired;
        break;
    }
    return placed;
}

} // namespace

DoneUploadsModel::DoneUploadsModel(QObject *parent) : QAbstractListModel(parent)
{
    m_trailing.setSingleShot(true);
    // The timer belongs to the model: a deferred scan never outlives it.
    connect(&m_trailing, &QTimer::timeout, this, &DoneUploadsModel::startScan);
}

DoneUploadsModel::~DoneUploadsModel() = default;

int DoneUploadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DoneUploadsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const DoneUploadEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FileNameRole:
        return e.fileName;
    case IdRole:
        return e.id;
    case KindRole:
        return int(e.kind);
    case CodeRole:
        return e.code;
    case DateRole:
        return e.date;
    case SizeRole:
        return e.size;
    case HasPartnerRole:
        return e.hasPartner;
    default:
        return {};
    }
}

QHash<int, QByteArray> DoneUploadsModel::roleNames() const
{
    return {
        {IdRole, "id"},     {FileNameRole, "fileName"},    {KindRole, "kind"}, {CodeRole, "code"}, {DateRole, "date"},
        {SizeRole, "size"}, {HasPartnerRole, "hasPartner"}};
}

void DoneUploadsModel::refresh(const QUrl &folder, int limit, bool force)
{
    m_pending = Request{folder, limit};
    Q_EMIT pendingChanged();
    if (m_scanning)
        return;
    if (!force && m_sinceScanEnd.isValid()) {
        const qint64 left = minimumScanGapMs - m_sinceScanEnd.elapsed();
        if (left > 0) {
            if (!m_trailing.isActive())
                m_trailing.start(int(left));
            return;
        }
    }
    m_trailing.stop();
    startScan();
}

void DoneUploadsModel::startScan()
{
    if (m_scanning || !m_pending)
        return;
    const Request request = *m_pending;
    m_pending.reset();
    Q_EMIT pendingChanged();
    ++m_scanCount;
    Q_EMIT scanCountChanged();
    m_scanning = true;
    m_scanningFolder = request.folder.toLocalFile();
    m_scanningLimit = request.limit;

    QPointer<DoneUploadsModel> self(this);
    // The worker gets shared copies of what is shown, to tell whether anything changed.
    WorkerPools::start(WorkerPools::Pool::doneScan, [self, folder = m_scanningFolder, limit = request.limit,
                                                     previous = m_entries, previousNames = m_fileNames]() mutable {
        auto result = std::make_shared<ScanResult>(scan(folder, limit, &previous, &previousNames));
        previous = {};
        previousNames = {};
        // A scan that ends after the application has gone drops its result.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, result] {
                    if (self)
                        self->applyScan(std::move(*result));
                },
                Qt::QueuedConnection);
    });
}

void DoneUploadsModel::applyScan(ScanResult result)
{
    const QString folder = m_scanningFolder;
    if (result.failure) {
        // An unreadable folder is not an empty one: the list stays as it was.
        m_lastScanOK = false;
    } else {
        if (!result.sameEntries)
            replaceEntries(result.entries);
        if (m_total != result.total) {
            m_total = result.total;
            Q_EMIT totalCountChanged();
        }
        if (m_today != result.today) {
            m_today = result.today;
            Q_EMIT todayCountChanged();
        }
        if (!(m_breakdown == result.breakdown)) {
            m_breakdown = result.breakdown;
            Q_EMIT breakdownChanged();
        }
        if (!result.sameNames) {
            m_fileNames.swap(result.names);
            Q_EMIT fileNamesChanged();
        }
        m_pairKeys.swap(result.pairKeys);
        m_customers.swap(result.customers);
        m_shownFolder = QDir::cleanPath(folder);
        m_shownLimit = m_scanningLimit;
        // A missing folder is an empty list, but no reading of a folder: nothing may be pruned
        // by it (a share that is not mounted yet would otherwise forget every record).
        m_lastScanOK = !result.missing;
        if (!m_loaded) {
            m_loaded = true;
            Q_EMIT isLoadedChanged();
        }
    }
    m_sinceScanEnd.start();
    m_scanning = false;
    m_scanningFolder.clear();
    // Files moved in while the scan ran join the list unless the scan saw them.
    QStringList moved;
    moved.swap(m_movedWhileScanning);
    if (!result.failure && !result.missing) {
        QStringList unseen;
        for (const QString &name : std::as_const(moved))
            if (!m_fileNames.contains(name))
                unseen << name;
        if (!unseen.isEmpty() && !placeMoved(unseen) && !m_pending) {
            m_pending = Request{QUrl::fromLocalFile(m_shownFolder), m_shownLimit};
            Q_EMIT pendingChanged();
        }
    }
    if (result.failure)
        Q_EMIT scanFailed(folder, *result.failure);
    Q_EMIT scanFinished(!result.failure);
    // What was shown before is freed on a worker: with a large folder that is many milliseconds.
    if (!result.entries.isEmpty() || !result.names.isEmpty())
        WorkerPools::start(WorkerPools::Pool::doneScan,
                           [old = std::move(result.entries), oldNames = std::move(result.names)] {});
    if (m_pending)
        refresh(m_pending->folder, m_pending->limit, false);
}

int DoneUploadsModel::addMoved(const QStringList &paths)
{
    const QString root = m_scanning ? QDir::cleanPath(m_scanningFolder) : m_shownFolder;
    if (root.isEmpty())
        return 0; // nothing read yet: the first scan finds them
    QStringList names;
    for (const QString &path : paths) {
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        const QStringView parent = slash == 0 ? QStringView(u"/") : QStringView(clean).left(slash);
        if (slash < 0 || parent != root)
            continue;
        const QString name = clean.mid(slash + 1);
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        return 0;
    if (m_scanning) {
        m_movedWhileScanning << names;
        return int(names.size());
    }
    if (!m_lastScanOK || !placeMoved(names)) {
        refresh(QUrl::fromLocalFile(m_shownFolder), m_shownLimit, false);
        return 0;
    }
    return int(names.size());
}

bool DoneUploadsModel::placeMoved(const QStringList &names)
{
    struct Moved {
        QString name;
        std::optional<QN7ItemKind> kind;
        qint64 ms = 0;
        qint64 size = 0;
    };
    QList<Moved> moved;
    QList<QN7Naming::NamedKind> media;
    QByteArray root = QFile::encodeName(m_shownFolder);
    if (!root.endsWith('/'))
        root += '/';
    for (const QString &name : names) {
        // A name already listed was replaced in place, which changes a row rather than adding one.
        if (m_fileNames.contains(name))
            return false;
        struct stat st;
        if (fstatat(AT_FDCWD, (root + QFile::encodeName(name)).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue; // gone again, or no file: nothing to list
        Moved m{name, QN7Naming::kind(name, doneMovieExtensions()), millis(st.st_ctim), qint64(st.st_size)};
        if (m.kind && *m.kind != QN7ItemKind::photo) {
            // A half whose partner may lie in the folder already pairs by the folder's rule.
            const std::optional<QString> key = QN7Naming::pairKey(name, *m.kind);
            if (key && m_pairKeys.contains(*key))
                return false;
            media.append({name, *m.kind});
        }
        moved << std::move(m);
    }
    if (moved.isEmpty())
        return true;
    const QHash<QString, QString> partners = QN7Naming::partners(media);
    QHash<QString, const Moved *> byName;
    for (const Moved &m : std::as_const(moved))
        byName.insert(m.name, &m);

    DoneUploadsBreakdown counts = m_breakdown;
    int total = m_total, today = m_today;
    // Today's bounds in local time are worked out once a day, not for every upload.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < m_dayStart || now >= m_dayEnd) {
        const QDate day = QDate::currentDate();
        m_dayStart = day.startOfDay().toMSecsSinceEpoch();
        m_dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    const qint64 dayStart = m_dayStart, dayEnd = m_dayEnd;
    for (const Moved &m : std::as_const(moved)) {
        m_fileNames.insert(m.name);
        ++counts.files;
        if (!m.kind) {
            ++counts.other;
            continue;
        }
        QString code = QN7Naming::code(m.name);
        m_customers.insert(code.toLower());
        if (*m.kind != QN7ItemKind::photo)
            if (const std::optional<QString> key = QN7Naming::pairKey(m.name, *m.kind))
                m_pairKeys.insert(*key);
        std::optional<Placed> placed = placeMedia(
            m.name, *m.kind, m.ms, m.size, partners,
            [&byName](const QString &name) -> const Moved & { return **byName.constFind(name); }, counts);
        if (!placed)
            continue;
        const qint64 ms = placed->ms, size = placed->size;
        QString partnerName = std::move(placed->partnerName);
        ++total;
        if (ms >= dayStart && ms < dayEnd)
            ++today;
        const bool hasPartner = !partnerName.isEmpty();
        DoneUploadEntry entry{m.name,
                              m.name,
                              *m.kind,
                              std::move(code),
                              QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                              size,
                              hasPartner,
                              std::move(partnerName)};
        const auto before = [](const DoneUploadEntry &a, const DoneUploadEntry &b) {
            return newerFirst(a.date.toMSecsSinceEpoch(), a.id, b.date.toMSecsSinceEpoch(), b.id);
        };
        // An upload's file is nearly always the newest: it goes first without a search.
        const int row =
            m_entries.isEmpty() || before(entry, m_entries.first())
                ? 0
                : int(std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry, before) - m_entries.cbegin());
        if (row >= m_shownLimit)
            continue;
        beginInsertRows({}, row, row);
        m_entries.insert(row, std::move(entry));
        endInsertRows();
        if (m_entries.size() > m_shownLimit) {
            const int last = int(m_entries.size()) - 1;
            beginRemoveRows({}, last, last);
            m_entries.removeLast();
            endRemoveRows();
        }
    }
    m_movedCount += int(moved.size());
    counts.customers = int(m_customers.size());
    Q_EMIT fileNamesChanged();
    if (m_total != total) {
        m_total = total;
        Q_EMIT totalCountChanged();
    }
    if (m_today != today) {
        m_today = today;
        Q_EMIT todayCountChanged();
    }
    if (!(m_breakdown == counts)) {
        m_breakdown = counts;
        Q_EMIT breakdownChanged();
    }
    return true;
}

void DoneUploadsModel::replaceEntries(QList<DoneUploadEntry> &entries)
{
    // The common head and tail stay; a small change in between becomes row removals and
    // insertions (or changes in place), so the views keep their scroll position and selection.
    const qsizetype oldSize = m_entries.size(), newSize = entries.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_entries.at(head) == entries.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           m_entries.at(oldSize - 1 - tail) == entries.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail, newMiddle = newSize - head - tail;
    if (oldMiddle + newMiddle > maximumRowLevelChange) {
        beginResetModel();
        m_entries.swap(entries);
        endResetModel();
        return;
    }
    bool sameIds = oldMiddle == newMiddle;
    for (qsizetype i = 0; sameIds && i < oldMiddle; ++i)
        sameIds = m_entries.at(head + i).id == entries.at(head + i).id;
    if (sameIds) {
        for (qsizetype i = 0; i < oldMiddle; ++i)
            m_entries[head + i] = entries.at(head + i);
        if (oldMiddle > 0)
            Q_EMIT dataChanged(index(int(head)), index(int(head + oldMiddle - 1)));
        return;
    }
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        m_entries.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        m_entries.insert(head, newMiddle, DoneUploadEntry{});
        std::copy(entries.begin() + head, entries.begin() + head + newMiddle, m_entries.begin() + head);
        endInsertRows();
    }
}

DoneUploadsModel::ScanResult DoneUploadsModel::scan(const QString &folder, int limit,
                                                    const QList<DoneUploadEntry> *previous,
                                                    const QSet<QString> *previousNames)
{
    ScanResult result;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // A done folder that is not there yet holds nothing; the first finished upload makes it.
        if (errno == ENOENT)
            result.missing = true;
        else
            result.failure = QString::fromLocal8Bit(strerror(errno));
        if (result.missing && previous && previous->isEmpty())
            result.sameEntries = true;
        if (result.missing && previousNames && previousNames->isEmpty())
            result.sameNames = true;
        return result;
    }
    // The names first; the status reads and the naming rules then run on several threads, as
    // one stat call per file is most of a scan's time.
    std::vector<QByteArray> raw;
    for (;;) {
        errno = 0;
        const struct dirent *e = readdir(dir);
        if (!e) {
            if (errno != 0)
                result.failure = QString::fromLocal8Bit(strerror(errno));
            break;
        }
        if (e->d_name[0] == '.' || e->d_type == DT_DIR || e->d_type == DT_LNK)
            continue; // hidden files, "." and "..", folders and links
        raw.emplace_back(e->d_name);
    }
    if (result.failure) {
        closedir(dir);
        return result;
    }
    struct Read {
        File file;
        bool regular = false;
        bool media = false;
    };
    std::vector<Read> read(raw.size());
    const int fd = dirfd(dir);
    constexpr size_t chunk = 2048;
    std::vector<size_t> starts;
    for (size_t i = 0; i < raw.size(); i += chunk)
        starts.push_back(i);
    // Half the cores at most, so that the main thread always finds one free.
    QtConcurrent::blockingMap(WorkerPools::pool(WorkerPools::Pool::doneStat), starts, [&](size_t from) {
        for (size_t i = from; i < std::min(from + chunk, raw.size()); ++i) {
            struct stat st;
            if (fstatat(fd, raw[i].constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            Read &r = read[i];
            r.regular = true;
            r.file.name = QFile::decodeName(raw[i]);
            const std::optional<QN7ItemKind> kind = QN7Naming::kind(r.file.name, doneMovieExtensions());
            if (!kind)
                continue;
            r.media = true;
            r.file.kind = *kind;
            r.file.ms = millis(st.st_ctim);
            r.file.size = qint64(st.st_size);
        }
    });
    closedir(dir);
    raw.clear();

    // Names are exact, as the file system keeps them: a.jpg and A.JPG are two files and two
    // entries. Only the pairing of movies with thumbnails ignores case, by the queue's rule.
    DoneUploadsBreakdown &counts = result.breakdown;
    QHash<QString, File> byName;
    QList<QN7Naming::NamedKind> media;
    byName.reserve(qsizetype(read.size()));
    media.reserve(qsizetype(read.size()));
    result.names.reserve(qsizetype(read.size()));
    for (Read &r : read) {
        if (!r.regular)
            continue;
        ++counts.files;
        result.names.insert(r.file.name);
        if (!r.media) {
            ++counts.other;
            continue;
        }
        media.append({r.file.name, r.file.kind});
        byName.insert(r.file.name, std::move(r.file));
    }
    read.clear();
    const QHash<QString, QString> partners = QN7Naming::partners(media);
    media.clear();

    std::vector<Dated> dated;
    dated.reserve(size_t(byName.size()));
    QSet<QString> customers;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const File &f = *it;
        QString code = QN7Naming::code(f.name);
        customers.insert(code.toLower());
        if (f.kind != QN7ItemKind::photo)
            if (const std::optional<QString> key = QN7Naming::pairKey(f.name, f.kind))
                result.pairKeys.insert(*key);
        std::optional<Placed> placed = placeMedia(
            f.name, f.kind, f.ms, f.size, partners,
            [&byName](const QString &name) -> const File & { return *byName.constFind(name); }, counts);
        if (!placed)
            continue;
        const qint64 ms = placed->ms, size = placed->size;
        QString partnerName = std::move(placed->partnerName);
        const bool hasPartner = !partnerName.isEmpty();
        dated.push_back(
            {ms, DoneUploadEntry{f.name, f.name, f.kind, std::move(code), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                                 size, hasPartner, std::move(partnerName)}});
    }
    counts.customers = int(customers.size());
    result.customers = std::move(customers);
    std::sort(dated.begin(), dated.end(),
              [](const Dated &a, const Dated &b) { return newerFirst(a.ms, a.entry.id, b.ms, b.entry.id); });

    const QDate today = QDate::currentDate();
    const qint64 dayStart = today.startOfDay().toMSecsSinceEpoch();
    const qint64 dayEnd = today.addDays(1).startOfDay().toMSecsSinceEpoch();
    result.total = int(dated.size());
    const size_t kept = std::min(dated.size(), size_t(std::max(limit, 0)));
    result.entries.reserve(qsizetype(kept));
    for (size_t i = 0; i < dated.size(); ++i) {
        if (dated[i].ms >= dayStart && dated[i].ms < dayEnd)
            ++result.today;
        if (i < kept)
            result.entries.append(std::move(dated[i].entry));
    }
    // An unchanged list is dropped here, so the main thread neither compares nor frees it.
    if (previous && result.entries == *previous) {
        result.sameEntries = true;
        result.entries.clear();
    }
    if (previousNames && result.names == *previousNames) {
        result.sameNames = true;
        result.names.clear();
    }
    return result;
}
