#include "MemoryLogSink.h"

#include "LogFileBytes.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStringView>

#include <algorithm>

MemoryLogSink::MemoryLogSink(qsizetype capacity, QObject *parent)
    : QObject(parent)
    , m_capacity(std::max<qsizetype>(0, capacity))
{
}

MemoryLogSink::~MemoryLogSink() = default;

void MemoryLogSink::write(const LogEntry &entry)
{
    bool post = false;
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.append(entry);
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    // One posted call drains every entry queued until it runs: no event per line.
    if (post)
        QMetaObject::invokeMethod(this, &MemoryLogSink::drainPending, Qt::QueuedConnection);
}

void MemoryLogSink::drainPending()
{
    QList<LogEntry> batch;
    {
        std::lock_guard lock(m_pendingLock);
        batch.swap(m_pending);
        m_drainPosted = false;
    }
    appendAll(std::move(batch));
}

void MemoryLogSink::setCapacity(qsizetype capacity)
{
    capacity = std::max<qsizetype>(0, capacity);
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    Q_EMIT capacityChanged(capacity);
}

void MemoryLogSink::append(const LogEntry &entry)
{
    appendAll(QList<LogEntry>{entry});
}

void MemoryLogSink::appendAll(QList<LogEntry> entries)
{
    if (entries.isEmpty())
        return;
    const qsizetype count = entries.size();
    m_entries.append(std::move(entries));
    Q_EMIT appended(count);
    trim();
}

void MemoryLogSink::trim()
{
    const qsizetype surplus = m_entries.size() - m_capacity;
    if (surplus <= 0)
        return;
    m_entries.remove(0, surplus);
    Q_EMIT trimmedFront(surplus);
}

void MemoryLogSink::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT cleared();
}

void MemoryLogSink::load(const QString &path, qsizetype lines)
{
    // An unreadable file reads as empty and so adds nothing.
    const QString text = QString::fromUtf8(LogFileBytes(path).readAll());

    // Only a line feed without a carriage return before it splits; keep empty pieces.
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            pieces.append(QStringView(text).sliced(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(QStringView(text).sliced(start));

    const qsizetype take = std::min(std::max<qsizetype>(0, lines), pieces.size());
    QList<LogEntry> loaded;
    loaded.reserve(take);
    for (qsizetype i = pieces.size() - take; i < pieces.size(); ++i) {
        if (auto entry = parseLine(pieces[i].toString()))
            loaded.append(std::move(*entry));
    }
    if (loaded.isEmpty())
        return;
    const qsizetype count = loaded.size();
    loaded.append(std::move(m_entries));
    m_entries = std::move(loaded);
    Q_EMIT prepended(count);
    trim();
}

namespace {

// A cursor over a line, as the line format's reader needs it: scanning up to a text takes what
// lies before it (or the rest) and fails when that is nothing; scanning a text consumes it
// only when the line continues with it exactly. A failed scan leaves the position alone.
class LineScanner {
public:
    explicit LineScanner(QStringView text) : m_text(text) {}

    std::optional<QStringView> upTo(QStringView marker)
    {
        qsizetype end = m_text.indexOf(marker, m_pos);
        if (end < 0)
            end = m_text.size();
        if (end == m_pos)
            return std::nullopt;
        const QStringView taken = m_text.sliced(m_pos, end - m_pos);
        m_pos = end;
        return taken;
    }

    bool skip(QStringView marker)
    {
        if (!m_text.sliced(m_pos).startsWith(marker))
            return false;
        m_pos += marker.size();
        return true;
    }

    QStringView rest() const { return m_text.sliced(m_pos); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<LogEntry> MemoryLogSink::parseLine(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    LineScanner scan(text);
    QDateTime timestamp;
    if (const auto time = scan.upTo(u" [")) {
        timestamp = QDateTime::fromString(time->toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    if (!timestamp.isValid())
        return LogEntry{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), LogLevel::Info, QString(), text, QString(), 0};

    scan.skip(u" [");
    const auto tag = scan.upTo(u"]");
    scan.skip(u"] [");
    const auto category = scan.upTo(u"]");
    scan.skip(u"] ");
    LogLevel level = LogLevel::Info;
    if (tag && *tag == u"E")
        level = LogLevel::Error;
    else if (tag && *tag == u"D")
        level = LogLevel::Debug;
    return LogEntry{timestamp, level, category ? category->toString() : QString(), scan.rest().toString(),
                    QString(), 0};
}
