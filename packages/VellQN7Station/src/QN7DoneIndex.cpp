#include "QN7DoneIndex.h"

#include "QN7DoneIndexFile.h"
#include "QN7DoneJournal.h"
#include "WorkerPools.h"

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
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

const QLatin1StringView accountKey("account");
const QLatin1StringView locationKey("locationID");
const QLatin1StringView setKey("setID");
const QLatin1StringView dateKey("uploadedAt");
const QLatin1StringView moveKey("move");

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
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
        offset = (oh * 60 + om) * 60 * (s[19] == u'-' ? -1 : 1);
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// The index exactly as encode() writes it, read without a document in between: every record
// costs its key, its map node and nothing else, and no temporary is left between them to keep
// memory from going back to the system. Anything else (white space, another member order, an
// extra member, a bad escape or UTF-8) gives none, and the full JSON reader decides.
class CompactReader {
public:
    explicit CompactReader(const QByteArray &bytes) : p(bytes.constData()), end(bytes.constData() + bytes.size()) {}

    std::optional<QN7DoneIndex::Records> read()
    {
        QN7DoneIndex::Records records;
        if (!take('{'))
            return std::nullopt;
        if (take('}'))
            return p == end ? std::optional(records) : std::nullopt;
        for (;;) {
            QString key;
            QN7DoneRecord r;
            if (!string(&key) || !take(':') || !take('{') || !member("account", &r.account) || !take(',') ||
                !member("locationID", &r.locationID) || !take(',') || !optionalMove(&r.move) ||
                !member("setID", &r.setID) || !take(',') || !name("uploadedAt") || !date(&r.uploadedAt) || !take('}'))
                return std::nullopt;
            records.insert(std::move(key), std::move(r));
            if (take('}'))
                return p == end ? std::optional(std::move(records)) : std::nullopt;
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    bool take(char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    // A string without escapes: its bytes, unchanged.
    bool plain(QByteArrayView *out)
    {
        if (!take('"'))
            return false;
        const char *start = p;
        while (p != end && *p != '"') {
            const auto u = static_cast<unsigned char>(*p);
            if (*p == '\\' || u < 0x20)
                return false;
            ++p;
        }
        if (p == end)
            return false;
        *out = QByteArrayView(start, p - start);
        ++p;
        return true;
    }

    bool string(QString *out)
    {
        QByteArrayView raw;
        if (!plain(&raw))
            return false;
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *out = decoder.decode(raw);
        return !decoder.hasError();
    }

    bool name(const char *expected)
    {
        QByteArrayView raw;
        return plain(&raw) && raw == QByteArrayView(expected) && take(':');
    }

    // Values repeat over many records: each distinct one is decoded and held once.
    bool member(const char *expected, QString *out)
    {
        QByteArrayView raw;
        if (!name(expected) || !plain(&raw))
            return false;
        if (const auto it = texts.constFind(QByteArray::fromRawData(raw.data(), raw.size())); it != texts.cend()) {
            *out = *it;
            return true;
        }
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *out = decoder.decode(raw);
        if (decoder.hasError())
            return false;
        texts.insert(raw.toByteArray(), *out);
        return true;
    }

    // `"move":"<uuid>",` when it is there.
    bool optionalMove(QUuid *out)
    {
        static const QByteArrayView prefix("\"move\":");
        if (QByteArrayView(p, end - p).startsWith(prefix)) {
            p += prefix.size();
            QByteArrayView raw;
            if (!plain(&raw) || !take(','))
                return false;
            *out = QUuid::fromString(QLatin1StringView(raw));
            return !out->isNull();
        }
        return true;
    }

    bool date(QDateTime *out)
    {
        QByteArrayView raw;
        if (!plain(&raw) || raw.size() > 32)
            return false;
        char16_t text[32];
        for (qsizetype i = 0; i < raw.size(); ++i)
            text[i] = char16_t(static_cast<unsigned char>(raw[i]));
        const std::optional<QDateTime> when = parseDate(QStringView(text, raw.size()));
        if (!when)
            return false;
        *out = *when;
        return true;
    }

    const char *p;
    const char *end;
    QHash<QByteArray, QString> texts;
};

} // namespace

// Serialises the writes of one index file and remembers the newest one on disk.
struct QN7DoneIndex::FileGate {
    QMutex mutex;
    quint64 committed = 0;
};

struct QN7DoneIndex::Loaded : QN7DoneIndexFile::Loaded {};

QN7DoneIndex::QN7DoneIndex(const QUrl &fileURL, LogFunction log, QObject *parent)
    : QN7DoneIndex(fileURL, Load::now, std::move(log), parent)
{
}

QN7DoneIndex::QN7DoneIndex(const QUrl &fileURL, Load load, LogFunction log, QObject *parent)
    : QObject(parent)
    , m_fileURL(fileURL)
    , m_log(std::move(log))
    , m_gate(std::make_shared<FileGate>())
    , m_journal(std::make_unique<QN7DoneJournal>(QN7DoneIndexFile::journalPath(fileURL.toLocalFile())))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    // The timer belongs to the index, so a save never outlives it.
    connect(&m_saveTimer, &QTimer::timeout, this, &QN7DoneIndex::writeInBackground);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QN7DoneIndex::flush);
    const QString path = m_fileURL.toLocalFile();
    if (load == Load::now) {
        applyLoaded(Loaded{QN7DoneIndexFile::load(path)});
        return;
    }
    QPointer<QN7DoneIndex> self(this);
    WorkerPools::start(WorkerPools::Pool::doneScan, [self, path] {
        auto result = std::make_shared<Loaded>(Loaded{QN7DoneIndexFile::load(path)});
        // What the decoder left behind goes back to the system, not into the process's size.
        ::malloc_trim(0);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, result] {
                    if (self)
                        self->applyLoaded(std::move(*result));
                },
                Qt::QueuedConnection);
    });
}

QN7DoneIndex::~QN7DoneIndex()
{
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

QString QN7DoneIndex::journalPath() const
{
    return m_journal->path();
}

void QN7DoneIndex::log(QN7UploadLogLevel level, const QString &line) const
{
    if (m_log)
        m_log(level, line);
}

void QN7DoneIndex::applyLoaded(Loaded &&result)
{
    // Records made while the files were read are newer than anything in them.
    const bool changedMeanwhile = !m_records.isEmpty();
    Records records = std::move(result.records);
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        records.insert(it.key(), *it);
    m_records = std::move(records);
    m_setAside = result.setAside;
    m_mustNotWrite = result.mustNotWrite;
    m_loaded = true;
    for (const QString &problem : std::as_const(result.problems))
        log(QN7UploadLogLevel::error, problem);
    // Lines of the journal mean the last run ended before its save: the index takes them now, so
    // the journal does not grow from run to run.
    if (changedMeanwhile || m_saveAfterLoad || result.journalRecords > 0 || result.journalBadLines > 0)
        scheduleSave();
    m_saveAfterLoad = false;
    Q_EMIT loaded();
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
    m_records.insert(key, record);
    QString why;
    if (m_journal->append(QN7DoneIndexFile::journalLine(key, record), &why)) {
        if (!m_journalProblem.isEmpty()) {
            m_journalProblem.clear();
            log(QN7UploadLogLevel::info,
                QStringLiteral("Done index journal ") + m_journal->path() + QStringLiteral(" is written again"));
        }
    } else {
        m_unjournaled = true;
        if (why != m_journalProblem) {
            m_journalProblem = why;
            log(QN7UploadLogLevel::error,
                QStringLiteral("Done index journal ") + m_journal->path() + QStringLiteral(" can't be written (") +
                    escapeLogText(why) +
                    QStringLiteral("); records made now are lost in a crash before the next save"));
        }
    }
    scheduleSave();
}

void QN7DoneIndex::whenDurable(std::function<void()> then)
{
    if (std::exchange(m_unjournaled, false))
        return;
    m_journal->whenSynced(std::move(then));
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
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

bool QN7DoneIndex::keepsRecord(const QString &key, const QN7DoneRecord &record, const QSet<QString> &keep,
                               const QDateTime &cutoff)
{
    return keep.contains(key) || record.uploadedAt > cutoff;
}

bool QN7DoneIndex::madeBy(const QString &key, const QUuid &move) const
{
    if (move.isNull())
        return false;
    const auto it = m_records.constFind(key);
    return (it != m_records.cend() && it->move == move) || m_prunedMoves.contains(move);
}

void QN7DoneIndex::forgetPrunedMoves()
{
    m_keepsPrunedMoves = false;
    m_prunedMoves = {};
}

void QN7DoneIndex::prune(const QSet<QString> &keep, double ageSeconds)
{
    // Before the load, the records that would be judged are not there yet.
    if (!m_loaded)
        return;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addMSecs(-qint64(ageSeconds * 1000.0));
    const qsizetype before = m_records.size();
    m_records.removeIf([&](const Records::iterator &it) {
        if (keepsRecord(it.key(), *it, keep, cutoff))
            return false;
        // A start's recovery may still ask whether this move made its records.
        if (m_keepsPrunedMoves && !it->move.isNull())
            m_prunedMoves.insert(it->move);
        return true;
    });
    if (m_records.size() != before)
        scheduleSave();
}

void QN7DoneIndex::scheduleSave()
{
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

QString QN7DoneIndex::writeFile(FileGate &gate, quint64 generation, const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&gate.mutex);
    if (generation <= gate.committed)
        return {}; // a newer state is on disk already
    // What is written must load again: the reader's bound is far above any real history, and
    // an index that would pass it is not written at all (its records stay in the journal).
    if (bytes.size() > QN7DoneIndexFile::maxBytes)
        return QStringLiteral("%1 bytes, more than the %2 an index may have")
            .arg(bytes.size())
            .arg(QN7DoneIndexFile::maxBytes);
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString folderError = PlatformPaths::makePrivateFolder(folder); !folderError.isEmpty())
        return folderError;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The records are the user's own, as the journal beside them (0600).
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    // commit() syncs the new file before it replaces the old one.
    if (!file.commit())
        return file.errorString();
    // The journal is emptied after this: the new name must be on disk first.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    gate.committed = generation;
    return {};
}

void QN7DoneIndex::writeFinished(const QString &problem, qint64 journalCovered)
{
    const QString path = m_fileURL.toLocalFile();
    if (!problem.isEmpty()) {
        if (problem != m_saveProblem) {
            m_saveProblem = problem;
            log(QN7UploadLogLevel::error,
                QStringLiteral("Done index ") + path + QStringLiteral(" can't be saved (") + escapeLogText(problem) +
                    QStringLiteral("); its records are kept in the journal and saved again with the next change"));
        }
        return;
    }
    if (!m_saveProblem.isEmpty()) {
        m_saveProblem.clear();
        log(QN7UploadLogLevel::info, QStringLiteral("Done index ") + path + QStringLiteral(" is saved again"));
    }
    QString why;
    if (!m_journal->dropUpTo(journalCovered, &why) && why != m_journalProblem) {
        m_journalProblem = why;
        log(QN7UploadLogLevel::error, QStringLiteral("Done index journal ") + m_journal->path() +
                                          QStringLiteral(" can't be emptied (") + escapeLogText(why) +
                                          QLatin1Char(')'));
    }
    Q_EMIT saved();
}

bool QN7DoneIndex::write()
{
    m_saveTimer.stop();
    if (!m_loaded) {
        m_saveAfterLoad = true;
        return false;
    }
    if (m_mustNotWrite)
        return false;
    const qint64 covered = m_journal->end();
    const QString problem = writeFile(*m_gate, ++m_generation, m_fileURL.toLocalFile(), encode(m_records));
    writeFinished(problem, covered);
    return problem.isEmpty();
}

void QN7DoneIndex::writeInBackground()
{
    m_saveTimer.stop();
    if (!m_loaded) {
        m_saveAfterLoad = true;
        return;
    }
    if (m_mustNotWrite)
        return;
    ++m_writesInFlight;
    QPointer<QN7DoneIndex> self(this);
    // The copy shares the records' data; the main thread copies them only if it changes them
    // while the worker still encodes.
    WorkerPools::start(WorkerPools::Pool::doneScan,
                       [self, gate = m_gate, generation = ++m_generation, covered = m_journal->end(),
                        path = m_fileURL.toLocalFile(), records = m_records]() mutable {
                           const QString problem = writeFile(*gate, generation, path, encode(records));
                           records = {};
                           if (QCoreApplication *app = QCoreApplication::instance())
                               QMetaObject::invokeMethod(
                                   app,
                                   [self, problem, covered] {
                                       if (!self)
                                           return;
                                       --self->m_writesInFlight;
                                       self->writeFinished(problem, covered);
                                   },
                                   Qt::QueuedConnection);
                       });
}

QByteArray QN7DoneIndex::encode(const Records &records)
{
    QByteArray out;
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
        if (!it->move.isNull()) {
            out += ",\"move\":\"";
            out += it->move.toByteArray(QUuid::WithoutBraces);
            out += '"';
        }
        out += ",\"setID\":";
        appendJsonString(out, it->setID);
        out += ",\"uploadedAt\":";
        appendDate(out, it->uploadedAt);
        out += '}';
    }
    out += '}';
    return out;
}

std::optional<QN7DoneIndex::Records> QN7DoneIndex::decode(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const QString &text) -> std::optional<Records> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (std::optional<Records> compact = CompactReader(bytes).read())
        return compact;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString() + QStringLiteral(" at byte ") + QString::number(error.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();
    Records records;
    // An index holds a handful of sets, accounts and locations over many records: each text is
    // kept once and shared, which halves what a record costs in memory.
    QSet<QString> texts;
    const auto shared = [&texts](const QJsonValue &value) {
        QString text = value.toString();
        const auto it = texts.constFind(text);
        if (it != texts.cend())
            return *it;
        texts.insert(text);
        return text;
    };
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isObject())
            return fail(QStringLiteral("a record is not an object"));
        const QJsonObject r = it->toObject();
        const QJsonValue account = r.value(accountKey), location = r.value(locationKey), set = r.value(setKey),
                         date = r.value(dateKey);
        if (!account.isString() || !location.isString() || !set.isString() || !date.isString())
            return fail(QStringLiteral("a record lacks a text member"));
        const std::optional<QDateTime> when = parseDate(date.toString());
        if (!when)
            return fail(QStringLiteral("a record's date is not a date and time with whole seconds"));
        // A move that is not a UUID is no move: the record stands without one.
        const QUuid move = QUuid::fromString(r.value(moveKey).toString());
        records.insert(records.cend(), it.key(), {shared(set), shared(account), shared(location), *when, move});
    }
    return records;
}
