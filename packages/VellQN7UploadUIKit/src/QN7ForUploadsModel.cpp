#include "QN7ForUploadsModel.h"

#include <algorithm>

#include "FrameClock.h"
#include "QN7QueueModel.h"

#include <QSet>

#include <utility>

QString QN7ForUploadsModel::Entry::key() const
{
    switch (kind) {
    case Kind::sendingHeader:
        return QStringLiteral("#sending");
    case Kind::waitingHeader:
        return QStringLiteral("#waiting");
    case Kind::row:
        break;
    }
    // Rows outside the sending group keep their place when headers come and go.
    return (group == QLatin1String("sending") ? QStringLiteral("S|") : QStringLiteral("R|")) + row.item.id;
}

QString QN7ForUploadsModel::Entry::identity() const
{
    return group + QLatin1Char('|') + row.item.id;
}

QN7ForUploadsModel::QN7ForUploadsModel(QN7QueueModel *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &p, int first, int last) {
        if (!p.isValid())
            sourceInserted(first, last);
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &p, int first, int last) {
        if (!p.isValid())
            sourceAboutToRemove(first, last);
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &p, int first, int) {
        if (!p.isValid())
            sourceRemoved(first);
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &a, const QModelIndex &b) { sourceChanged(a.row(), b.row()); });
    connect(source, &QAbstractItemModel::rowsMoved, this, &QN7ForUploadsModel::update);
    connect(source, &QAbstractItemModel::layoutChanged, this, &QN7ForUploadsModel::update);
    connect(source, &QAbstractItemModel::modelReset, this, &QN7ForUploadsModel::sourceReset);
    m_resetTimer.setSingleShot(true);
    // The latest time must not come early: the first files of the listing come due just before it.
    m_resetTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_resetTimer, &QTimer::timeout, this, &QN7ForUploadsModel::reloadAll);
    connect(&m_followTimer, &QTimer::timeout, this, &QN7ForUploadsModel::followTouched);
    connect(source, &QN7QueueModel::batchFinished, this, [this] {
        if (std::exchange(m_stale, false))
            update();
    });
    const QList<QN7UploadItem> items = m_source->waitingRows();
    m_entries = build(items, m_flags, m_locale);
    recount();
    for (const QN7UploadItem &it : items)
        countItem(it, 1);
}

void QN7ForUploadsModel::sourceReset()
{
    if (m_source->waitingCount() <= deferredResetRows) {
        reloadAll();
        return;
    }
    // Taking in 100,000 rows costs the main thread a few hundred milliseconds; the queue starts
    // its uploads right after its reset or when their files come due, and their bodies come back
    // to the main thread before they are sent. A second reset meanwhile keeps the first one's time.
    m_resetPending = true;
    if (!m_resetTimer.isActive())
        m_resetTimer.start(deferredResetMaxMs);
}

void QN7ForUploadsModel::pendingChanged(int first, int last)
{
    if (m_resetTimer.remainingTime() <= deferredResetDelayMs)
        return;
    last = std::min(last, m_source->waitingCount() - 1);
    for (int row = first; row <= last && row - first < 8; ++row)
        if (m_source->item(row).state.kind() == QN7ItemState::Kind::uploading) {
            m_resetTimer.start(deferredResetDelayMs);
            return;
        }
}

void QN7ForUploadsModel::reloadAll()
{
    m_resetTimer.stop();
    m_resetPending = false;
    beginResetModel();
    m_stale = false;
    m_touched.clear();
    m_followTimer.stop();
    const QList<QN7UploadItem> items = m_source->waitingRows();
    m_entries = build(items, m_flags, m_locale);
    recount();
    m_kinds = {};
    for (const QN7UploadItem &it : items)
        countItem(it, 1);
    endResetModel();
}

void QN7ForUploadsModel::setHalfPairFlags(const QHash<QString, QN7HalfPairFlag> &flags)
{
    if (flags == m_flags)
        return;
    m_flags = flags;
    update();
}

void QN7ForUploadsModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    update();
}

QList<QN7UploadItem> QN7ForUploadsModel::items() const
{
    return m_source->waitingRows();
}

void QN7ForUploadsModel::countItem(const QN7UploadItem &item, int sign)
{
    m_kinds.photos += item.kind == QN7ItemKind::photo ? sign : 0;
    m_kinds.movies += item.kind == QN7ItemKind::movie ? sign : 0;
    m_kinds.files += sign;
}

// The groups' sizes, the headers and the countdowns, from the entries.
void QN7ForUploadsModel::recount()
{
    m_sendingPhotos = m_sendingOthers = m_sendingMovies = m_waiting = m_incomplete = m_countdowns = 0;
    m_headers = false;
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.kind != Entry::Kind::row) {
            m_headers = true;
            continue;
        }
        if (e.group == QLatin1String("sending")) {
            (e.row.item.kind == QN7ItemKind::photo ? m_sendingPhotos : m_sendingOthers) += 1;
            m_sendingMovies += e.row.item.kind == QN7ItemKind::movie ? 1 : 0;
        } else {
            ++m_waiting;
            m_incomplete += e.flag >= 0 ? 1 : 0;
        }
        m_countdowns += e.row.item.nextAttempt ? 1 : 0;
    }
}

void QN7ForUploadsModel::sourceInserted(int first, int last)
{
    if (m_stale || m_resetPending)
        return;
    const int waiting = m_source->waitingCount();
    QList<QN7UploadItem> added;
    for (int i = first; i <= last && i < waiting; ++i)
        added << m_source->item(i);
    // Done rows (after the waiting ones) are not shown here.
    if (added.isEmpty())
        return;
    if (m_source->inBatch()) {
        // Many changes at once: one diff when the batch ends.
        m_stale = true;
        return;
    }
    if (m_oncePerFrame) {
        for (const QN7UploadItem &it : std::as_const(added))
            touch(it, false, false);
        return;
    }
    for (const QN7UploadItem &it : std::as_const(added))
        countItem(it, 1);
    if (added.size() == 1 && insertPhoto(added.first(), first))
        return;
    update();
}

void QN7ForUploadsModel::sourceAboutToRemove(int first, int last)
{
    m_removing.clear();
    if (m_stale || m_resetPending || m_source->inBatch())
        return;
    const int waiting = m_source->waitingCount();
    for (int i = first; i <= last && i < waiting; ++i) {
        m_removing << m_source->item(i);
        // Its row is found while the queue still has it where the row lies.
        if (m_oncePerFrame)
            touch(m_removing.last(), true, false, i);
    }
}

void QN7ForUploadsModel::sourceRemoved(int first)
{
    const QList<QN7UploadItem> removed = std::exchange(m_removing, {});
    if (m_stale || m_resetPending)
        return;
    if (m_source->inBatch()) {
        m_stale = true;
        return;
    }
    if (removed.isEmpty())
        return;
    if (m_oncePerFrame) {
        for (const QN7UploadItem &it : removed)
            touch(it, true, true);
        return;
    }
    for (const QN7UploadItem &it : removed)
        countItem(it, -1);
    if (removed.size() == 1 && removePhoto(removed.first(), first))
        return;
    update();
}

void QN7ForUploadsModel::sourceChanged(int first, int last)
{
    if (m_resetPending) {
        pendingChanged(first, last);
        return;
    }
    if (m_stale)
        return;
    last = std::min(last, m_source->waitingCount() - 1);
    if (first > last)
        return;
    if (m_source->inBatch()) {
        m_stale = true;
        return;
    }
    if (m_oncePerFrame) {
        for (int row = first; row <= last && !m_stale; ++row)
            touch(m_source->item(row), true, false, row);
        return;
    }
    if (first == last) {
        const QN7UploadItem item = m_source->item(first);
        if (item.kind == QN7ItemKind::photo && changePhoto(item, first))
            return;
    }
    update();
}

// ---- single photos ----------------------------------------------------------------------------

QN7ForUploadsModel::Section QN7ForUploadsModel::sectionOf(const QN7UploadItem &item) const
{
    if (!m_headers)
        return Section::all;
    if (item.state.kind() == QN7ItemState::Kind::uploading)
        return item.kind == QN7ItemKind::photo ? Section::sendingPhotos : Section::sendingOthers;
    return Section::waiting;
}

QN7ForUploadsModel::Span QN7ForUploadsModel::spanOf(Section section) const
{
    if (!m_headers)
        return {0, m_entries.size()};
    const qsizetype sending = m_sendingPhotos + m_sendingOthers;
    const qsizetype sh = sending > 0 ? 1 : 0;
    switch (section) {
    case Section::sendingPhotos:
        return {sh, sh + m_sendingPhotos};
    case Section::sendingOthers:
        return {sh + m_sendingPhotos, sh + sending};
    case Section::waiting:
    case Section::all:
        break;
    }
    const qsizetype begin = sh + sending + (m_waiting > 0 ? 1 : 0);
    return {begin, begin + m_waiting};
}

// The photos the queue takes next, and the ones that just left, are the first of their group: a
// look at those few rows spares the search its lookups of the queue's row for each step.
qsizetype QN7ForUploadsModel::nearStart(Span span, const QString &id) const
{
    constexpr qsizetype kNear = 8;
    const qsizetype end = std::min({span.end, span.begin + kNear, m_entries.size()});
    for (qsizetype i = std::max<qsizetype>(0, span.begin); i < end; ++i) {
        const Entry &e = m_entries.at(i);
        if (e.kind == Entry::Kind::row && e.row.item.id == id)
            return i;
    }
    return -1;
}

qsizetype QN7ForUploadsModel::lowerBound(Span span, int sourceRow, const QString &skip) const
{
    qsizetype lo = std::min(span.begin, m_entries.size()), hi = std::min(span.end, m_entries.size());
    const int waiting = m_source->waitingCount();
    // The row's place in the queue now, -1 for a photo that is no longer among its waiting rows.
    const auto placeOf = [&](qsizetype i) {
        const QString &id = m_entries.at(i).row.item.id;
        if (!skip.isEmpty() && id == skip)
            return sourceRow;
        const int r = m_source->rowOfPath(id);
        return r >= 0 && r < waiting ? r : -1;
    };
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        qsizetype at = mid;
        int r = placeOf(at);
        while (r < 0 && ++at < hi)
            r = placeOf(at);
        if (r < 0 || r >= sourceRow)
            hi = mid;
        else
            lo = at + 1;
    }
    return lo;
}

bool QN7ForUploadsModel::isGone(const QString &id) const
{
    const int r = m_source->rowOfPath(id);
    return r < 0 || r >= m_source->waitingCount();
}

qsizetype QN7ForUploadsModel::findRow(const QString &id, int sourceRow) const
{
    if (m_headers) {
        const qsizetype end = spanOf(Section::sendingOthers).end;
        for (qsizetype i = spanOf(Section::sendingPhotos).begin; i < end; ++i)
            if (m_entries.at(i).row.item.id == id)
                return i;
    }
    const Span s = spanOf(m_headers ? Section::waiting : Section::all);
    qsizetype at = nearStart(s, id);
    if (at >= 0)
        return at;
    at = lowerBound(s, sourceRow);
    // Rows of photos that left lie where the next row that stayed lies: the search may end on one.
    while (at < s.end && m_entries.at(at).row.item.id != id && isGone(m_entries.at(at).row.item.id))
        ++at;
    if (at < s.end && m_entries.at(at).kind == Entry::Kind::row && m_entries.at(at).row.item.id == id)
        return at;
    return -1;
}

qsizetype QN7ForUploadsModel::scanForRow(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).kind == Entry::Kind::row && m_entries.at(i).row.item.id == id)
            return i;
    return -1;
}

QN7ForUploadsModel::Entry QN7ForUploadsModel::rowEntry(const QN7UploadItem &item, Section section) const
{
    Entry e;
    e.row = QN7QueueRow{item, std::nullopt};
    e.group = section == Section::all       ? QStringLiteral("all")
              : section == Section::waiting ? QStringLiteral("waiting")
                                            : QStringLiteral("sending");
    const auto f = m_flags.constFind(item.id);
    e.flag = f == m_flags.cend() ? -1 : int(f.value());
    return e;
}

bool QN7ForUploadsModel::headersHold(int sendingPhotos, int sendingOthers, int waiting, int incomplete) const
{
    const bool sending = sendingPhotos + sendingOthers > 0;
    if ((sending || incomplete > 0) != m_headers)
        return false;
    if (!m_headers)
        return true;
    return sending == (m_sendingPhotos + m_sendingOthers > 0) && (waiting > 0) == (m_waiting > 0);
}

void QN7ForUploadsModel::applyCounts(int sendingPhotos, int sendingOthers, int waiting, int incomplete)
{
    if (!m_headers)
        return;
    auto retitle = [this](qsizetype pos, const QString &text, const QString &warning) {
        Entry &h = m_entries[pos];
        if (h.headerText == text && h.headerWarning == warning)
            return;
        h.headerText = text;
        h.headerWarning = warning;
        Q_EMIT dataChanged(index(int(pos)), index(int(pos)));
    };
    const qsizetype sending = sendingPhotos + sendingOthers;
    if (sending > 0)
        retitle(0, QN7QueueGroups::sendingTitle(sendingPhotos, m_sendingMovies, m_locale), QString());
    if (waiting > 0)
        retitle(sending > 0 ? sending + 1 : 0, QN7QueueGroups::waitingTitle(waiting, m_locale),
                QN7QueueGroups::incompleteText(incomplete, m_locale));
}

void QN7ForUploadsModel::setCounts(int sendingPhotos, int waiting, int incomplete)
{
    m_sendingPhotos = sendingPhotos;
    m_waiting = waiting;
    m_incomplete = incomplete;
}

// The counts change with the entries, before the views hear of it: a view that asks for a row
// in its slot finds the groups where they are.
void QN7ForUploadsModel::insertEntry(qsizetype pos, const Entry &e, int sendingPhotos, int waiting, int incomplete)
{
    beginInsertRows({}, int(pos), int(pos));
    // A list of tens of thousands of rows changes near its top while photos go through: the
    // shorter side moves. The list keeps room before its first row, so a row put first costs
    // nothing and is then moved down into its place.
    if (pos > 0 && pos < m_entries.size() / 2) {
        m_entries.prepend(e);
        std::rotate(m_entries.begin(), m_entries.begin() + 1, m_entries.begin() + pos + 1);
    } else {
        m_entries.insert(pos, e);
    }
    m_countdowns += e.row.item.nextAttempt ? 1 : 0;
    setCounts(sendingPhotos, waiting, incomplete);
    endInsertRows();
}

void QN7ForUploadsModel::removeEntry(qsizetype pos, int sendingPhotos, int waiting, int incomplete)
{
    beginRemoveRows({}, int(pos), int(pos));
    m_countdowns -= m_entries.at(pos).row.item.nextAttempt ? 1 : 0;
    if (pos > 0 && pos < m_entries.size() / 2) {
        // Moved up to the first place, the row leaves without moving the rows below it.
        std::rotate(m_entries.begin(), m_entries.begin() + pos, m_entries.begin() + pos + 1);
        m_entries.removeFirst();
    } else {
        m_entries.remove(pos);
    }
    setCounts(sendingPhotos, waiting, incomplete);
    endRemoveRows();
}

bool QN7ForUploadsModel::insertPhoto(const QN7UploadItem &item, int sourceRow)
{
    if (item.kind != QN7ItemKind::photo)
        return false;
    const bool uploading = item.state.kind() == QN7ItemState::Kind::uploading;
    if (!m_headers && uploading)
        return false; // the headers come
    const Section section = sectionOf(item);
    const bool waits = section == Section::waiting || section == Section::all;
    const int sp = m_sendingPhotos + (section == Section::sendingPhotos ? 1 : 0);
    const int w = m_waiting + (waits ? 1 : 0);
    const int inc = m_incomplete + (waits && m_flags.contains(item.id) ? 1 : 0);
    if (!headersHold(sp, m_sendingOthers, w, inc))
        return false;
    insertEntry(lowerBound(spanOf(section), sourceRow), rowEntry(item, section), sp, w, inc);
    applyCounts(sp, m_sendingOthers, w, inc);
    return true;
}

void QN7ForUploadsModel::setFollowsOncePerFrame(bool on)
{
    if (on == m_oncePerFrame)
        return;
    m_oncePerFrame = on;
    if (!on && m_followTimer.isActive()) {
        m_followTimer.stop();
        followTouched();
    }
}

void QN7ForUploadsModel::touch(const QN7UploadItem &item, bool shown, bool left, int sourceRow)
{
    FrameClock::startAtNextFrame(&m_followTimer);
    if (m_stale)
        return;
    // Pairs and their headers, and long bursts, take the diff.
    if (item.kind != QN7ItemKind::photo || m_touched.size() >= maximumRunsWithoutReset) {
        m_stale = true;
        m_touched.clear();
        return;
    }
    auto it = m_touched.find(item.id);
    if (it == m_touched.end()) {
        // The rows stay as they are until the frame: the row found now is the row then.
        Touched t{shown, false, -1};
        if (shown && sourceRow >= 0)
            t.row = findRow(item.id, sourceRow);
        it = m_touched.insert(item.id, t);
    }
    it->left = it->left || left;
}

// Every row touched since the last frame is followed from the queue as it is now. First the rows
// of photos that left go, from the bottom up, each at the row found at its first change (their
// places in the queue are gone): the rows that stay are then in the queue's order, so the binary
// searches of the changes and inserts that follow hold.
void QN7ForUploadsModel::followTouched()
{
    const QHash<QString, Touched> touched = std::exchange(m_touched, {});
    if (std::exchange(m_stale, false)) {
        update();
        return;
    }
    if (m_resetPending || touched.isEmpty())
        return;
    ++m_framesFollowed;
    const int waiting = m_source->waitingCount();
    const auto rowNow = [&](const QString &id) {
        const int row = m_source->rowOfPath(id);
        return row >= 0 && row < waiting ? row : -1;
    };
    QList<qsizetype> leaving;
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        if (!it->shown || (!it->left && rowNow(it.key()) >= 0))
            continue;
        const qsizetype pos = it->row;
        if (pos < 0 || pos >= m_entries.size() || m_entries.at(pos).kind != Entry::Kind::row ||
            m_entries.at(pos).row.item.id != it.key() || m_entries.at(pos).row.item.kind != QN7ItemKind::photo) {
            update();
            return;
        }
        leaving << pos;
    }
    // From the bottom up, the rows above keep their places.
    std::sort(leaving.begin(), leaving.end(), std::greater<>());
    for (const qsizetype pos : std::as_const(leaving)) {
        Section section = m_headers ? Section::waiting : Section::all;
        if (m_headers) {
            const Span sending = spanOf(Section::sendingPhotos);
            if (pos >= sending.begin && pos < sending.end)
                section = Section::sendingPhotos;
        }
        countItem(m_entries.at(pos).row.item, -1);
        if (!removePhotoAt(pos, section)) {
            update();
            return;
        }
    }
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        const int row = rowNow(it.key());
        if (row < 0)
            continue;
        const QN7UploadItem item = m_source->item(row);
        if (item.kind != QN7ItemKind::photo) {
            update();
            return;
        }
        const bool inPlace = it->shown && !it->left;
        if (!inPlace)
            countItem(item, 1);
        if (!(inPlace ? changePhoto(item, row) : insertPhoto(item, row))) {
            update();
            return;
        }
    }
}

bool QN7ForUploadsModel::removePhoto(const QN7UploadItem &item, int sourceRow)
{
    if (item.kind != QN7ItemKind::photo)
        return false;
    // Where its row is: the state the source shows now may already be the one after its job
    // (a finished job's photo leaves the folder after its job was let go of).
    Section section = m_headers ? Section::waiting : Section::all;
    qsizetype pos = -1;
    if (m_headers) {
        const Span sending = spanOf(Section::sendingPhotos);
        for (qsizetype i = sending.begin; i < sending.end; ++i)
            if (m_entries.at(i).row.item.id == item.id) {
                section = Section::sendingPhotos;
                pos = i;
                break;
            }
    }
    if (pos < 0) {
        const Span s = spanOf(section);
        pos = nearStart(s, item.id);
        if (pos < 0)
            pos = lowerBound(s, sourceRow, item.id);
        if (pos >= s.end || m_entries.at(pos).kind != Entry::Kind::row || m_entries.at(pos).row.item.id != item.id)
            return false;
    }
    return removePhotoAt(pos, section);
}

bool QN7ForUploadsModel::removePhotoAt(qsizetype pos, Section section)
{
    if (section == Section::sendingPhotos && headersGo()) {
        headersGoAway(std::nullopt, -1);
        return true;
    }
    const bool waits = section == Section::waiting || section == Section::all;
    const int sp = m_sendingPhotos - (section == Section::sendingPhotos ? 1 : 0);
    const int w = m_waiting - (waits ? 1 : 0);
    const int inc = m_incomplete - (waits && m_entries.at(pos).flag >= 0 ? 1 : 0);
    if (!headersHold(sp, m_sendingOthers, w, inc))
        return false;
    removeEntry(pos, sp, w, inc);
    applyCounts(sp, m_sendingOthers, w, inc);
    return true;
}

bool QN7ForUploadsModel::changePhoto(const QN7UploadItem &item, int sourceRow)
{
    const bool uploading = item.state.kind() == QN7ItemState::Kind::uploading;
    // Where the photo's row is now: among the few sending photos, or by its place in the rest.
    Section from = m_headers ? Section::waiting : Section::all;
    qsizetype pos = -1;
    if (m_headers) {
        const Span sending = spanOf(Section::sendingPhotos);
        for (qsizetype i = sending.begin; i < sending.end; ++i)
            if (m_entries.at(i).row.item.id == item.id) {
                from = Section::sendingPhotos;
                pos = i;
                break;
            }
    }
    if (pos < 0) {
        const Span s = spanOf(from);
        qsizetype at = nearStart(s, item.id);
        if (at < 0)
            at = lowerBound(s, sourceRow);
        if (at >= s.end || m_entries.at(at).kind != Entry::Kind::row || m_entries.at(at).row.item.id != item.id)
            return false;
        pos = at;
    }
    if (!m_headers && uploading) {
        if (m_incomplete != 0 || m_flags.contains(item.id))
            return false;
        headersComeFor(item, pos);
        return true;
    }
    if (from == Section::sendingPhotos && !uploading && headersGo()) {
        if (m_flags.contains(item.id))
            return false;
        headersGoAway(item, sourceRow);
        return true;
    }
    const Section to = sectionOf(item);
    const Entry fresh = rowEntry(item, to);
    if (from == to) {
        if (m_entries.at(pos) == fresh)
            return true;
        m_countdowns += (fresh.row.item.nextAttempt ? 1 : 0) - (m_entries.at(pos).row.item.nextAttempt ? 1 : 0);
        m_entries[pos] = fresh;
        Q_EMIT dataChanged(index(int(pos)), index(int(pos)));
        return true;
    }
    // Between the sending photos and the waiting rows.
    const int dir = to == Section::sendingPhotos ? 1 : -1;
    const int sp = m_sendingPhotos + dir;
    const int w = m_waiting - dir;
    const int inc =
        m_incomplete - (m_entries.at(pos).flag >= 0 && dir > 0 ? 1 : 0) + (fresh.flag >= 0 && dir < 0 ? 1 : 0);
    if (!headersHold(sp, m_sendingOthers, w, inc))
        return false;
    // Out of one group (the counts as they are between the two steps), then into the other.
    const Entry old = m_entries.at(pos);
    const bool oldFlag = old.flag >= 0;
    if (to == Section::sendingPhotos)
        removeEntry(pos, m_sendingPhotos, m_waiting - 1, m_incomplete - (oldFlag ? 1 : 0));
    else
        removeEntry(pos, m_sendingPhotos - 1, m_waiting, m_incomplete);
    insertEntry(lowerBound(spanOf(to), sourceRow), fresh, sp, w, inc);
    applyCounts(sp, m_sendingOthers, w, inc);
    return true;
}

// The last sending row is this photo and nothing is incomplete: the headers go with it.
bool QN7ForUploadsModel::headersGo() const
{
    return m_headers && m_sendingPhotos == 1 && m_sendingOthers == 0 && m_incomplete == 0;
}

// The first photo starts sending while nothing is incomplete: "Sending" with the photo and
// "Waiting" come at the top in one insert, and the other rows change group in place (the same
// rows, the same order), without a diff against a fresh build.
void QN7ForUploadsModel::headersComeFor(const QN7UploadItem &item, qsizetype pos)
{
    removeEntry(pos, 0, m_waiting - 1, 0);
    const int rest = m_waiting;
    static const QString waitingGroup = QStringLiteral("waiting");
    Entry sh;
    sh.kind = Entry::Kind::sendingHeader;
    sh.headerText = QN7QueueGroups::sendingTitle(1, 0, m_locale);
    QList<Entry> top{sh, rowEntry(item, Section::sendingPhotos)};
    if (rest > 0) {
        Entry wh;
        wh.kind = Entry::Kind::waitingHeader;
        wh.headerText = QN7QueueGroups::waitingTitle(rest, m_locale);
        wh.headerWarning = QN7QueueGroups::incompleteText(0, m_locale);
        top << wh;
    }
    beginInsertRows({}, 0, int(top.size()) - 1);
    for (Entry &e : m_entries)
        e.group = waitingGroup;
    m_entries.insert(0, top.size(), Entry());
    std::copy(top.cbegin(), top.cend(), m_entries.begin());
    m_headers = true;
    m_sendingMovies = 0;
    m_sendingOthers = 0;
    setCounts(1, rest, 0);
    m_countdowns += item.nextAttempt ? 1 : 0;
    endInsertRows();
    if (rest > 0)
        Q_EMIT dataChanged(index(int(top.size())), index(int(top.size()) + rest - 1));
}

// The last sending photo stops sending (or leaves) while nothing is incomplete: the headers and
// the photo's row go in one remove, the rows change group in place, and the photo, when it
// stays, comes back among them in its place.
void QN7ForUploadsModel::headersGoAway(const std::optional<QN7UploadItem> &stays, int sourceRow)
{
    const int rest = m_waiting;
    const int gone = rest > 0 ? 3 : 2;
    static const QString allGroup = QStringLiteral("all");
    beginRemoveRows({}, 0, gone - 1);
    m_countdowns -= m_entries.at(1).row.item.nextAttempt ? 1 : 0;
    m_entries.remove(0, gone);
    for (Entry &e : m_entries)
        e.group = allGroup;
    m_headers = false;
    m_sendingMovies = 0;
    m_sendingOthers = 0;
    setCounts(0, rest, 0);
    endRemoveRows();
    if (rest > 0)
        Q_EMIT dataChanged(index(0), index(rest - 1));
    if (stays)
        insertEntry(lowerBound(spanOf(Section::all), sourceRow), rowEntry(*stays, Section::all), 0, rest + 1, 0);
}

int QN7ForUploadsModel::headerRowAtOrAbove(int row) const
{
    if (m_updating) {
        for (int r = std::min(row, int(m_entries.size()) - 1); r >= 0; --r)
            if (m_entries.at(r).kind != Entry::Kind::row)
                return r;
        return -1;
    }
    if (!m_headers || row < 0)
        return -1;
    const int sending = m_sendingPhotos + m_sendingOthers;
    const int waitingHeader = m_waiting > 0 ? (sending > 0 ? sending + 1 : 0) : -1;
    if (waitingHeader >= 0 && row >= waitingHeader)
        return waitingHeader;
    return sending > 0 ? 0 : -1;
}

QList<QN7ForUploadsModel::Entry> QN7ForUploadsModel::build(const QList<QN7UploadItem> &items,
                                                           const QHash<QString, QN7HalfPairFlag> &flags,
                                                           const QLocale &locale)
{
    const QList<QN7QueueRow> rows = queueRows(items);
    const QN7QueueGroups g = QN7QueueGroups::group(rows, flags);
    QList<Entry> out;
    out.reserve(rows.size() + 2);
    auto add = [&](const QList<QN7QueueRow> &list, const QString &group) {
        for (const QN7QueueRow &r : list) {
            Entry e;
            e.row = r;
            e.group = group;
            const auto f = flags.constFind(r.item.id);
            e.flag = f == flags.cend() ? -1 : int(f.value());
            out << e;
        }
    };
    if (!g.hasHeaders()) {
        add(rows, QStringLiteral("all"));
        return out;
    }
    if (!g.sending.isEmpty()) {
        Entry h;
        h.kind = Entry::Kind::sendingHeader;
        h.headerText = QN7QueueGroups::sendingTitle(g.sendingPhotos, g.sendingMovies, locale);
        out << h;
        add(g.sending, QStringLiteral("sending"));
    }
    if (!g.waiting.isEmpty()) {
        Entry h;
        h.kind = Entry::Kind::waitingHeader;
        h.headerText = QN7QueueGroups::waitingTitle(int(g.waiting.size()), locale);
        h.headerWarning = QN7QueueGroups::incompleteText(g.incomplete, locale);
        out << h;
        add(g.waiting, QStringLiteral("waiting"));
    }
    return out;
}

void QN7ForUploadsModel::update()
{
    // The pending reset builds from the queue, the flags and the locale as they are then.
    if (m_resetPending)
        return;
    // Everything is read afresh: what waited for the next frame is in it.
    m_stale = false;
    m_touched.clear();
    m_followTimer.stop();
    const QList<QN7UploadItem> items = m_source->waitingRows();
    m_kinds = {};
    for (const QN7UploadItem &it : items)
        countItem(it, 1);
    const QList<Entry> fresh = build(items, m_flags, m_locale);
    m_updating = true;

    // Entries present before and after keep their relative order (the order is one total order
    // over keys), so the change is a set of removes, then a set of inserts, then changes.
    const qsizetype oldN = m_entries.size(), newN = fresh.size();
    qsizetype prefix = 0;
    while (prefix < oldN && prefix < newN && m_entries.at(prefix).key() == fresh.at(prefix).key())
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldN - prefix && suffix < newN - prefix &&
           m_entries.at(oldN - 1 - suffix).key() == fresh.at(newN - 1 - suffix).key())
        ++suffix;

    QSet<QString> newKeys, oldKeys;
    for (qsizetype i = prefix; i < newN - suffix; ++i)
        newKeys.insert(fresh.at(i).key());
    for (qsizetype i = prefix; i < oldN - suffix; ++i)
        oldKeys.insert(m_entries.at(i).key());

    // Rows that come or go in many places (a relist's batch spread over a long list): one reset
    // costs one build, where a remove or insert per run moves every row after it each time and
    // the views take each one apart.
    auto runs = [](const QList<Entry> &list, qsizetype from, qsizetype to, const QSet<QString> &keep) {
        int n = 0;
        bool inRun = false;
        for (qsizetype i = from; i < to; ++i) {
            const bool changes = !keep.contains(list.at(i).key());
            n += changes && !inRun ? 1 : 0;
            inRun = changes;
        }
        return n;
    };
    if (runs(m_entries, prefix, oldN - suffix, newKeys) + runs(fresh, prefix, newN - suffix, oldKeys) >
        maximumRunsWithoutReset) {
        beginResetModel();
        m_entries = fresh;
        m_updating = false;
        recount();
        endResetModel();
        return;
    }

    // Removes, from the back so that positions stay valid, in contiguous runs.
    for (qsizetype i = oldN - suffix - 1; i >= prefix;) {
        if (newKeys.contains(m_entries.at(i).key())) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first - 1 >= prefix && !newKeys.contains(m_entries.at(first - 1).key()))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Inserts, in contiguous runs; the kept entries are now in the new order.
    for (qsizetype i = prefix; i < newN - suffix;) {
        if (oldKeys.contains(fresh.at(i).key())) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < newN - suffix && !oldKeys.contains(fresh.at(last + 1).key()))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k)
            m_entries.insert(k, fresh.at(k));
        endInsertRows();
        i = last + 1;
    }
    Q_ASSERT(m_entries.size() == fresh.size());
    // The groups as fresh has them, before the changes below reach the views.
    m_updating = false;
    recount();
    // Changes of kept entries, in contiguous runs.
    for (qsizetype i = 0; i < newN;) {
        if (m_entries.at(i) == fresh.at(i)) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < newN && !(m_entries.at(last + 1) == fresh.at(last + 1)))
            ++last;
        for (qsizetype k = i; k <= last; ++k)
            m_entries[k] = fresh.at(k);
        Q_EMIT dataChanged(index(int(i)), index(int(last)));
        i = last + 1;
    }
    recount();
}

int QN7ForUploadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int QN7ForUploadsModel::rowOf(const QString &path) const
{
    // Between a diff's removes and inserts the groups' counts do not hold, and before a pending
    // reset the queue's rows are not the ones shown: look row by row.
    if (m_updating || m_resetPending)
        return int(scanForRow(path));
    // Changes other than single photos wait for the frame's diff, which reads every row anyway:
    // until then the rows of anything may lie out of the queue's order.
    if (m_stale && m_followTimer.isActive())
        return int(scanForRow(path));
    // While the queue's changes wait for the frame, a photo they touched may still show though
    // it left the queue, or lie where the queue's order no longer has it: its row was found at
    // its first change, and the rows have not moved since.
    if (const auto t = m_touched.constFind(path); t != m_touched.cend()) {
        if (!t->shown)
            return -1;
        return int(t->row >= 0 ? t->row : scanForRow(path));
    }
    const int sourceRow = m_source->rowOfPath(path);
    if (sourceRow < 0 || sourceRow >= m_source->waitingCount())
        return -1;
    return int(findRow(path, sourceRow));
}

void QN7ForUploadsModel::setPublishedWaiting(std::optional<int> count)
{
    if (count == m_publishedWaiting)
        return;
    m_publishedWaiting = count;
    // The waiting header comes before every waiting row, after the few sending ones.
    for (qsizetype r = 0; r < m_entries.size(); ++r) {
        const Entry &e = m_entries.at(r);
        if (e.kind == Entry::Kind::waitingHeader) {
            Q_EMIT dataChanged(index(int(r)), index(int(r)), {Qt::DisplayRole, HeaderTextRole});
            return;
        }
        if (e.kind == Entry::Kind::row && e.group != QLatin1String("sending"))
            return;
    }
}

QString QN7ForUploadsModel::headerText(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(row);
    if (e.kind == Entry::Kind::waitingHeader && m_publishedWaiting)
        return QN7QueueGroups::waitingTitle(*m_publishedWaiting, m_locale);
    return e.kind == Entry::Kind::row ? QString() : e.headerText;
}

QVariant QN7ForUploadsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.kind == Entry::Kind::row ? e.row.item.fileName : headerText(index.row());
    case EntryKindRole:
        return int(e.kind);
    case QueueRowRole:
        return e.kind == Entry::Kind::row ? QVariant::fromValue(e.row) : QVariant();
    case IdentityRole:
        return e.kind == Entry::Kind::row ? e.identity() : QString();
    case HeaderTextRole:
        return headerText(index.row());
    case HeaderWarningRole:
        return e.headerWarning;
    case FlagRole:
        return e.flag;
    case Qt::AccessibleDescriptionRole:
        if (e.kind != Entry::Kind::row)
            return e.headerWarning;
        return m_describer ? m_describer(index) : QVariant();
    default:
        return {};
    }
}
