/*
 * Keeps the upload records of one set in memory and mirrors them to a JSON file. Loading happens
 * once, in the constructor; a file that cannot be read is moved aside, and if that fails, writing
 * is switched off. Changes start a timer that hands a snapshot to a worker, while flushing writes
 * on the calling thread when the program quits or the index is destroyed. Both kinds of write take
 * a rising generation number and pass through a shared gate, so a late worker cannot replace newer
 * data. The encoder and the date parser are a pair: dates are written in UTC with whole seconds,
 * and read in that form or with an offset.
 */
#include "QN7DoneIndex.h"

#include "QN7Workers.h"

#include "LogText.h"
#include "PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>

namespace {

const QLatin1StringView accountKey("account");
const QLatin1StringView locationKey("locationID");
const QLatin1StringView setKey("setID");
const QLatin1StringView dateKey("uploadedAt");

// Works on UTF-8 bytes: quotes, backslashes and control characters are escaped, and all other
// bytes, including those of multi-byte characters, are copied as they are.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Fills the field from the right and pads with zeros: 7 in width 2 gives 07. A value too large
// loses its leading digits, so 123 in width 2 gives 23. The width must not exceed the 8 bytes of
// the buffer, and the value must not be negative.
void appendDigits(QByteArray &out, int value, int width)
{
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buf, width);
}

void appendDate(QByteArray &out, const QDateTime &when)
{
    // Milliseconds are dropped, so a record read back can be up to a second earlier than the one
    // in memory.
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    out += '"';
    appendDigits(out, d.year(), 4);
    out += '-';
    appendDigits(out, d.month(), 2);
    out += '-';
    appendDigits(out, d.day(), 2);
    out += 'T';
    appendDigits(out, t.hour(), 2);
    out += ':';
    appendDigits(out, t.minute(), 2);
    out += ':';
    appendDigits(out, t.second(), 2);
    out += "Z\"";
}

// Reads a run of ASCII digits, or gives -1 at the first other character. The caller makes sure
// that the range lies inside the text.
int digits(QStringView s, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// An internet date and time with whole seconds: "2024-05-01T10:00:00Z" or with a "+hh:mm" /
// "-hh:mm" offset. Fractional seconds are refused, as the stored format never has them.
std::optional<QDateTime> parseDate(QStringView s)
{
    // 20 characters is the form ending in Z, 25 the one with an offset. The check comes first
    // because the fixed positions below are read without further bounds checks.
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    if (s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u't') || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0)
        return std::nullopt;
    int offset = 0;
    if (s.size() == 20) {
        if (s[19] != u'Z' && s[19] != u'z')
            return std::nullopt;
    } else {
        const int oh = digits(s, 20, 2), om = digits(s, 23, 2);
        if ((s[19] != u'+' && s[19] != u'-') || s[22] != u':' || oh < 0 || om < 0 || oh > 23 || om > 59)
            return std::nullopt;
        // "+02:30" gives (2 * 60 + 30) * 60 = 9000 seconds.
        offset = (oh * 60 + om) * 60 * (s[19] == u'-' ? -1 : 1);
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    // The digits alone do not rule out month 13, 30 February or second 60; these are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset is taken away to reach UTC: 10:00:00+02:30 becomes 07:30:00.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

} // namespace

// Serialises the writes of one index file and remembers the newest one on disk.
struct QN7DoneIndex::FileGate {
    QMutex mutex;
    // 0 stands for nothing written yet; generations are counted up before use, so the first one is
    // above it.
    quint64 committed = 0;
};

QN7DoneIndex::QN7DoneIndex(const QUrl &fileURL, LogFunction log, QObject *parent)
    : QObject(parent), m_fileURL(fileURL), m_log(std::move(log)), m_gate(std::make_shared<FileGate>())
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    // The timer belongs to the index, so a save never outlives it.
    connect(&m_saveTimer, &QTimer::timeout, this, &QN7DoneIndex::writeInBackground);
    // Quitting writes pending changes even if the index itself is not destroyed by then.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QN7DoneIndex::flush);
    load();
}

QN7DoneIndex::~QN7DoneIndex()
{
    // The gate, the records and the timer are members and still exist at this point, which the
    // last write needs.
    flush();
}

QString QN7DoneIndex::fileName(const QString &setID)
{
    return QStringLiteral("DoneIndex-") + setID + QStringLiteral(".json");
}

QUrl QN7DoneIndex::defaultFileURL(const QString &setID)
{
    return QUrl::fromLocalFile(PlatformPaths::dataFolder() + QLatin1Char('/') + fileName(setID));
}

void QN7DoneIndex::log(QN7UploadLogLevel level, const QString &line) const
{
    if (m_log)
        m_log(level, line);
}

void QN7DoneIndex::load()
{
    const QString path = m_fileURL.toLocalFile();
    QFile file(path);
    // No file is the ordinary first start: the index begins empty, without a log line, and may
    // write.
    if (!file.exists())
        return;
    QString why;
    // Stays empty when the file cannot be opened and when its contents are refused; both cases
    // share the handling below.
    std::optional<Records> records;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (!(records = decode(file.readAll(), &why)))
        file.close();
    if (records) {
        m_records = std::move(*records);
        return;
    }
    // Kept for whoever wants to see what went wrong; a save must not replace it unseen.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = path + QStringLiteral(".broken-") + stamp;
    // Two broken files within the same second get different names: the second one ends in -2, the
    // next in -3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".broken-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, aside)) {
        m_setAside = aside;
        log(QN7UploadLogLevel::error, QStringLiteral("Done index ") + path + QStringLiteral(" is unreadable (")
                                          + escapeLogText(why) + QStringLiteral("); moved aside to ") + aside
                                          + QStringLiteral(", starting empty"));
    } else {
        // The unreadable file is still at its path, so writing stays off for the life of this
        // index. Records are still kept in memory.
        m_mustNotWrite = true;
        log(QN7UploadLogLevel::error, QStringLiteral("Done index ") + path + QStringLiteral(" is unreadable (")
                                          + escapeLogText(why) + QStringLiteral(") and could not be moved aside; ")
                                          + QStringLiteral("done records are not saved"));
    }
}

std::optional<QN7DoneRecord> QN7DoneIndex::record(const QString &key) const
{
    const auto it = m_records.constFind(key);
    if (it == m_records.cend())
        return std::nullopt;
    return *it;
}

void QN7DoneIndex::setRecord(const QN7DoneRecord &record, const QString &key)
{
    // Replaces a record stored under the same key.
    m_records.insert(key, record);
    scheduleSave();
}

QStringList QN7DoneIndex::allLabels() const
{
    QStringList labels;
    labels.reserve(m_records.size());
    for (const QN7DoneRecord &r : m_records)
        labels << r.label();
    return labels;
}

QStringList QN7DoneIndex::accountLabels() const
{
    QStringList labels = allLabels();
    // QString's operator< compares UTF-16 code units, which is code point order outside the
    // surrogates: no locale collation.
    std::sort(labels.begin(), labels.end());
    // unique drops only equal neighbours, which is why the labels are sorted first.
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

bool QN7DoneIndex::keepsRecord(const QString &key, const QN7DoneRecord &record, const QSet<QString> &keep,
                               const QDateTime &cutoff)
{
    // A key in keep stays whatever its age. A record dated exactly at the cutoff goes.
    return keep.contains(key) || record.uploadedAt > cutoff;
}

void QN7DoneIndex::prune(const QSet<QString> &keep, double ageSeconds)
{
    // With an age of 86400 seconds the cutoff is 86400000 ms back, one day ago.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-qint64(ageSeconds * 1000.0));
    const qsizetype before = m_records.size();
    m_records.removeIf([&](const Records::iterator &it) { return !keepsRecord(it.key(), *it, keep, cutoff); });
    if (m_records.size() != before)
        scheduleSave();
}

void QN7DoneIndex::scheduleSave()
{
    // A running timer is left alone: restarting it on each change would put the save off for as
    // long as records keep coming.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void QN7DoneIndex::flush()
{
    // A background write still on its way may be older than the records: this one supersedes it.
    if (!m_saveTimer.isActive() && m_writesInFlight == 0)
        return;
    write();
}

// Runs on a worker or on the index's own thread. The lock covers the comparison, the write and the
// new mark together; released in between, an older state could still land after a newer one.
bool QN7DoneIndex::writeFile(FileGate &gate, quint64 generation, const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&gate.mutex);
    // With generation 5 on disk, a worker arriving late with 4 writes nothing and still reports
    // success.
    if (generation <= gate.committed)
        return true; // a newer state is on disk already
    if (!PlatformPaths::makeFolder(QFileInfo(path).absolutePath()).isEmpty())
        return false;
    // The data goes to a temporary file that replaces the old one on commit, so a failure leaves
    // the previous index whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Marked only after the commit, so a failed write does not block an older state that is still
    // on its way.
    gate.committed = generation;
    return true;
}

bool QN7DoneIndex::write()
{
    // This write holds all changes so far, so the pending save is no longer needed.
    m_saveTimer.stop();
    if (m_mustNotWrite)
        return false;
    if (!writeFile(*m_gate, ++m_generation, m_fileURL.toLocalFile(), encode(m_records)))
        return false;
    emit saved();
    return true;
}

void QN7DoneIndex::writeInBackground()
{
    m_saveTimer.stop();
    if (m_mustNotWrite)
        return;
    // Counted down again when the result comes back; until then flush writes even without a
    // running timer.
    ++m_writesInFlight;
    QPointer<QN7DoneIndex> self(this);
    // The copy shares the records' data; the main thread copies them only if it changes them
    // while the worker still encodes.
    QN7Workers::start(QN7Workers::Pool::doneScan, [self, gate = m_gate, generation = ++m_generation,
                                          path = m_fileURL.toLocalFile(), records = m_records]() mutable {
        const bool ok = writeFile(*gate, generation, path, encode(records));
        // Let go before the result is reported, so a later change on the main thread need not copy
        // data the worker has finished with.
        records = {};
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, ok] {
                    // The index may be gone by now. The pointer is tested here, in the
                    // application's thread, and not on the worker.
                    if (!self)
                        return;
                    --self->m_writesInFlight;
                    if (ok)
                        emit self->saved();
                },
                Qt::QueuedConnection);
    });
}

QByteArray QN7DoneIndex::encode(const Records &records)
{
    QByteArray out;
    // About 128 bytes a record plus the two braces; a guess to avoid regrowing, not a limit.
    out.reserve(records.size() * 128 + 2);
    out += '{';
    bool first = true;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ":{\"account\":";
        appendJsonString(out, it->account);
        out += ",\"locationID\":";
        appendJsonString(out, it->locationID);
        out += ",\"setID\":";
        appendJsonString(out, it->setID);
        out += ",\"uploadedAt\":";
        appendDate(out, it->uploadedAt);
        out += '}';
    }
    out += '}';
    return out;
}

// All or nothing: one bad record refuses the whole file, so load sets it aside and does not
// continue with part of it. The reason is written only if why is given.
std::optional<QN7DoneIndex::Records> QN7DoneIndex::decode(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const QString &text) -> std::optional<Records> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString() + QStringLiteral(" at byte ") + QString::number(error.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();
    Records records;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isObject())
            return fail(QStringLiteral("a record is not an object"));
        const QJsonObject r = it->toObject();
        const QJsonValue account = r.value(accountKey), location = r.value(locationKey), set = r.value(setKey),
                         date = r.value(dateKey);
        // A missing member reads as an undefined value, which is not a string, so it is refused
        // here too.
        if (!account.isString() || !location.isString() || !set.isString() || !date.isString())
            return fail(QStringLiteral("a record lacks a text member"));
        const std::optional<QDateTime> when = parseDate(date.toString());
        if (!when)
            return fail(QStringLiteral("a record's date is not a date and time with whole seconds"));
        // JSON objects are walked in key order, so the end is the right hint for each insertion.
        // The record is filled by position, set first, which differs from the order in the file.
        records.insert(records.cend(), it.key(), {set.toString(), account.toString(), location.toString(), *when});
    }
    return records;
}
