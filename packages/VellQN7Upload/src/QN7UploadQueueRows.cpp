// The folder index, the movie pairing and the rows. Small changes patch the rows in place, one
// announced row at a time; anything doubtful marks them out of sync and the next scheduling
// step rebuilds them from the index.

#include "QN7UploadQueue.h"

#include "QN7LogText.h"
#include "QN7Naming.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace {

// UTF-16 order differs from code point order only where surrogates meet U+E000..U+FFFF.
inline char32_t orderKey(char16_t c)
{
    // Surrogates move up to 0xF800..0xFFFF and the units from 0xE000 move down to 0xD800..0xF7FF,
    // so the two ranges swap places without overlapping. A leading 0xD83D becomes 0xF83D and then
    // sorts after 0xFFFD, which becomes 0xF7FD.
    if (c >= 0xd800 && c <= 0xdfff)
        return char32_t(c) + 0x2000;
    if (c >= 0xe000)
        return char32_t(c) - 0x800;
    return c;
}

} // namespace

// Strict order by code point, used both to sort m_sorted and to search it. The two uses must
// agree, or the binary search in sortedPosition lands on the wrong row.
bool QN7UploadQueue::relLess(const QString &a, const QString &b)
{
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    // Comparing just the common length keeps std::mismatch from reading past the shorter string.
    // When that whole length matches, the shorter string sorts first.
    const qsizetype n = std::min(a.size(), b.size());
    const auto mm = std::mismatch(pa, pa + n, pb);
    if (mm.first == pa + n)
        return a.size() < b.size();
    return orderKey(*mm.first) < orderKey(*mm.second);
}

// Keyed by pairKey. When several movies or several thumbnails share a key, the last one in the
// given order replaces the earlier ones, so the result depends on the input being sorted.
void QN7UploadQueue::pairMaps(const QList<Entry> &sortedEntries, QHash<QString, Entry> &movies,
                              QHash<QString, Entry> &thumbnails)
{
    movies.clear();
    thumbnails.clear();
    for (const Entry &e : sortedEntries) {
        if (e.kind == QN7ItemKind::movie)
            movies.insert(e.pairKey, e);
        else if (e.kind == QN7ItemKind::movieThumbnail)
            thumbnails.insert(e.pairKey, e);
    }
}

QN7UploadItem QN7UploadQueue::makeItem(const Entry &entry) const
{
    return makeItem(entry, m_movieByKey, m_thumbByMovieKey);
}

// Works out the state in two steps: the pairing decides which job key the file goes by, then that
// key is looked up among running and failed jobs. A key left null means the pairing gave the file
// no job of its own, and the state set before stands.
QN7UploadItem QN7UploadQueue::makeItem(const Entry &entry, const QHash<QString, Entry> &movies,
                                       const QHash<QString, Entry> &thumbnails) const
{
    QN7UploadItem item;
    const QString *key = nullptr;
    // Declared outside the switch because key may point at it after the switch ends.
    QString movieKey;
    item.state = QN7ItemState::queued();
    switch (entry.kind) {
    case QN7ItemKind::photo:
        key = &entry.path;
        break;
    case QN7ItemKind::movie:
        if (thumbnails.contains(entry.pairKey))
            key = &entry.path;
        else
            item.state = QN7ItemState::waitingForThumbnail();
        break;
    case QN7ItemKind::movieThumbnail: {
        const auto movie = movies.constFind(entry.pairKey);
        if (movie == movies.cend()) {
            item.state = QN7ItemState::waitingForMovie();
        } else {
            const auto paired = thumbnails.constFind(entry.pairKey);
            // Of several thumbnails with one pairKey, the one held in the map takes on the movie's
            // state; another stays queued.
            if (paired != thumbnails.cend() && paired->path == entry.path) {
                // A thumbnail goes by its movie's path, so both rows show the same upload or
                // failure.
                movieKey = movie->path;
                key = &movieKey;
            }
        }
        break;
    }
    }
    if (key) {
        // A running job hides a failure recorded earlier under the same key.
        if (m_inFlight.contains(*key)) {
            item.state = QN7ItemState::uploading();
        } else if (const auto f = m_failedAt.constFind(*key); f != m_failedAt.cend()) {
            item.state = QN7ItemState::failed(f->message);
            // The delay is in seconds and may have a fraction: 1.5 gives a next attempt 1500 ms
            // after the failure.
            item.nextAttempt = f->wallAt.addMSecs(qint64(m_config.retryDelaySeconds * 1000.0));
        }
    }
    item.id = entry.path;
    item.fileName = entry.name;
    item.kind = entry.kind;
    item.code = entry.code;
    // Looked up by the file's own path, not by the job key used for the state.
    if (const auto a = m_lastAttempt.constFind(entry.path); a != m_lastAttempt.cend())
        item.lastAttempt = *a;
    return item;
}

// Gives the first position whose relKey is not less than the one asked for, which is
// m_sorted.size() when there is none. Callers must check the bound and what actually stands there.
qsizetype QN7UploadQueue::sortedPosition(const QString &relKey) const
{
    const auto it = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), relKey,
                                     [](const Entry &e, const QString &k) { return relLess(e.relKey, k); });
    return it - m_sorted.cbegin();
}

void QN7UploadQueue::rebuildRows()
{
    QList<Entry> sorted = m_index.values();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry &a, const Entry &b) { return relLess(a.relKey, b.relKey); });
    m_sorted = std::move(sorted);
    // The pair maps must be filled before the rows are made, since makeItem reads them for each
    // state.
    pairMaps(m_sorted, m_movieByKey, m_thumbByMovieKey);
    m_movieKeyCount.clear();
    m_thumbKeyCount.clear();
    for (const Entry &e : std::as_const(m_sorted)) {
        if (e.kind == QN7ItemKind::movie)
            ++m_movieKeyCount[e.pairKey];
        else if (e.kind == QN7ItemKind::movieThumbnail)
            ++m_thumbKeyCount[e.pairKey];
    }
    QList<QN7UploadItem> rows;
    rows.reserve(m_sorted.size() + m_recentlyDone.size());
    for (const Entry &e : std::as_const(m_sorted))
        rows << makeItem(e);
    // Finished files go after the sorted ones, so a position in m_sorted is also the position of
    // that file's row in m_rows. The in-place patches rely on this.
    rows << m_recentlyDone;
    rowsAssign(std::move(rows));
    m_rowsInSync = true;
    // Progress objects of files that left the rows would otherwise live on.
    pruneProgressObjects();
}

void QN7UploadQueue::insertEntry(const Entry &entry)
{
    // The index takes the entry even when the rows can't be patched, so a later rebuild finds it
    // there.
    m_index.insert(entry.path, entry);
    if (!m_rowsInSync)
        return;
    // A pair key that another movie or thumbnail shares: which of them pair, and so which rows
    // change, is a rebuild's decision.
    if (entry.kind != QN7ItemKind::photo
        && (m_movieKeyCount.value(entry.pairKey) > (entry.kind == QN7ItemKind::movie ? 0 : 1)
            || m_thumbKeyCount.value(entry.pairKey) > (entry.kind == QN7ItemKind::movieThumbnail ? 0 : 1))) {
        m_rowsInSync = false;
        return;
    }
    const qsizetype pos = sortedPosition(entry.relKey);
    // Two entries with equal relKey can't be told apart by a search on it, so no patch is tried.
    if (pos < m_sorted.size() && m_sorted.at(pos).relKey == entry.relKey) {
        m_rowsInSync = false;
        return;
    }
    m_sorted.insert(pos, entry);
    if (entry.kind == QN7ItemKind::movie) {
        m_movieByKey.insert(entry.pairKey, entry);
        ++m_movieKeyCount[entry.pairKey];
    } else if (entry.kind == QN7ItemKind::movieThumbnail) {
        m_thumbByMovieKey.insert(entry.pairKey, entry);
        ++m_thumbKeyCount[entry.pairKey];
    }
    // The maps already hold the entry here: a thumbnail's row needs to find itself in the
    // thumbnail map to take its movie's state.
    rowsInsert(pos, makeItem(entry));
    // The arrival can change the other half's state, as when a movie waiting for its thumbnail
    // becomes queued.
    refreshPartner(entry);
}

void QN7UploadQueue::removeEntry(const QString &path)
{
    const auto found = m_index.find(path);
    if (found == m_index.end())
        return;
    // A copy, because erasing invalidates the iterator and the entry's keys are still needed
    // below.
    const Entry entry = *found;
    m_index.erase(found);
    dropProgressObject(path);
    if (!m_rowsInSync)
        return;
    const qsizetype pos = sortedPosition(entry.relKey);
    // Both lists must show this path at the position before either is touched; otherwise a wrong
    // row would be removed.
    if (!(pos < m_sorted.size() && m_sorted.at(pos).path == path && pos < m_rows.size()
          && m_rows.at(pos).id == path)) {
        m_rowsInSync = false;
        return;
    }
    // The counts still include this entry, so more than 1 means another file shares the key and
    // may have to take over the pairing.
    if (entry.kind != QN7ItemKind::photo
        && (m_movieKeyCount.value(entry.pairKey) > 1 || m_thumbKeyCount.value(entry.pairKey) > 1)) {
        m_rowsInSync = false;
        return;
    }
    m_sorted.removeAt(pos);
    if (entry.kind == QN7ItemKind::movieThumbnail) {
        if (--m_thumbKeyCount[entry.pairKey] <= 0)
            m_thumbKeyCount.remove(entry.pairKey);
        const auto t = m_thumbByMovieKey.constFind(entry.pairKey);
        if (t != m_thumbByMovieKey.cend() && t->path == path)
            m_thumbByMovieKey.remove(entry.pairKey);
    } else if (entry.kind == QN7ItemKind::movie) {
        if (--m_movieKeyCount[entry.pairKey] <= 0)
            m_movieKeyCount.remove(entry.pairKey);
        const auto m = m_movieByKey.constFind(entry.pairKey);
        if (m != m_movieByKey.cend() && m->path == path)
            m_movieByKey.remove(entry.pairKey);
    }
    // Done after the maps are updated, so the partner refreshed next is judged without this file
    // and goes back to waiting.
    rowsRemove(pos, 1);
    refreshPartner(entry);
}

void QN7UploadQueue::refreshRow(const Entry &entry)
{
    if (!m_rowsInSync)
        return;
    const qsizetype pos = sortedPosition(entry.relKey);
    if (pos < m_sorted.size() && m_sorted.at(pos).path == entry.path && pos < m_rows.size()
        && m_rows.at(pos).id == entry.path) {
        // Made from the entry in m_sorted, not from the argument. An item equal to the row shown
        // is not announced.
        const QN7UploadItem item = makeItem(m_sorted.at(pos));
        if (!(item == m_rows.at(pos)))
            rowsSet(pos, item);
    } else {
        m_rowsInSync = false;
    }
}

void QN7UploadQueue::refreshPartner(const Entry &entry)
{
    if (entry.kind == QN7ItemKind::movie) {
        const auto t = m_thumbByMovieKey.constFind(entry.pairKey);
        if (t != m_thumbByMovieKey.cend())
            refreshRow(*t);
    } else if (entry.kind == QN7ItemKind::movieThumbnail) {
        const auto m = m_movieByKey.constFind(entry.pairKey);
        if (m != m_movieByKey.cend())
            refreshRow(*m);
    }
}

void QN7UploadQueue::fileAdded(const QString &pathIn)
{
    const QString path = QDir::cleanPath(pathIn);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, m_config.movieExtensions);
    if (!kind)
        return;
    if (!qn7IsCleanName(name)) {
        log(QStringLiteral("QN7 left in place, name not valid UTF-8 or holds a control character: ")
            + qn7LogSafe(path));
        return;
    }
    // These values stay if stat fails; the file is still entered, with size -1 and unknownTime.
    qint64 size = -1;
    qint64 mdate = unknownTime;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        size = qint64(st.st_size);
        mdate = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    const QString base = QDir::cleanPath(m_config.forUploadFolder.toLocalFile());
    // A base that already ends in a slash, such as the root, must not get a second one, or no path
    // would match the prefix.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // With base /a/up, the path /a/up/x/1.jpg gives x/1.jpg. A path outside the base falls back to
    // its bare name.
    const QString rel = path.startsWith(prefix) ? path.mid(prefix.size()) : name;
    const Entry entry = Entry::make(path, rel, *kind, size, mdate);
    // The old entry goes first, so its row and pair counts don't make insertEntry take the file
    // for its own duplicate.
    if (m_index.contains(path))
        removeEntry(path);
    insertEntry(entry);
    // The later event wins: a path added here leaves the removed set, and fileRemoved does the
    // reverse, so the two never both hold it.
    if (m_listing) {
        m_addedDuringListing.insert(path, entry);
        m_removedDuringListing.remove(path);
    }
    const auto [stable, age] = noteSeen(entry, monotonicNow());
    Q_UNUSED(age);
    if (stable)
        m_stableSet.insert(path);
    else
        m_stableSet.remove(path);
}

// Returns whether the file counts as stable and for how many seconds it has been unchanged. The
// same size and time keep the first sighting: seen at 10 s and again at 13 s gives an age of 3. A
// difference in either starts the clock again at now.
std::pair<bool, double> QN7UploadQueue::noteSeen(const Entry &entry, Nanos now)
{
    const auto rec = m_sizeSeen.constFind(entry.path);
    if (rec != m_sizeSeen.cend() && rec->size == entry.size && rec->mdate == entry.mdate) {
        const double age = double(now - rec->since) / 1e9;
        return {age >= m_config.stableSeconds, age};
    }
    m_sizeSeen.insert(entry.path, SizeRecord{entry.size, entry.mdate, now});
    // A new sighting has age 0, so it is stable at once just when stableSeconds is zero or less.
    return {0 >= m_config.stableSeconds, 0.0};
}

// The removal is noted during a listing even if the path was not in the index.
void QN7UploadQueue::fileRemoved(const QString &path)
{
    removeEntry(path);
    m_stableSet.remove(path);
    if (m_listing) {
        m_removedDuringListing.insert(path);
        m_addedDuringListing.remove(path);
    }
}

// ---- row changes with their announcements --------------------------------------------------

void QN7UploadQueue::rowsInsert(qsizetype pos, const QN7UploadItem &item)
{
    // Announced before and after the change, so a directly connected listener still finds the old
    // rows at the first signal and the new ones at the second.
    emit rowsAboutToBeInserted(int(pos), int(pos));
    m_rows.insert(pos, item);
    emit rowsInserted(int(pos), int(pos));
    emit rowsChanged();
}

void QN7UploadQueue::rowsRemove(qsizetype first, qsizetype count)
{
    if (count <= 0)
        return;
    // The last row announced is inclusive: first 4 and count 1 give 4 to 4.
    emit rowsAboutToBeRemoved(int(first), int(first + count - 1));
    m_rows.remove(first, count);
    emit rowsRemoved(int(first), int(first + count - 1));
    emit rowsChanged();
}

void QN7UploadQueue::rowsSet(qsizetype pos, const QN7UploadItem &item)
{
    // There is no bounds check here; refreshRow checks the position first.
    m_rows[pos] = item;
    emit rowChanged(int(pos));
    emit rowsChanged();
}

void QN7UploadQueue::rowsAssign(QList<QN7UploadItem> rows)
{
    // An equal list is not announced, so a rebuild that changes nothing doesn't reset the views.
    if (rows == m_rows)
        return;
    emit rowsAboutToBeReset();
    m_rows = std::move(rows);
    emit rowsReset();
    emit rowsChanged();
}
