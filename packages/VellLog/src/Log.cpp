/*
 * Filters calls by level, builds one entry with a UTC time and the bare source file name, and
 * passes it to the sinks. The sink list is an immutable vector behind an atomic shared pointer:
 * setSinks swaps in a new one while readers keep the snapshot they loaded, so no lock of the
 * facade is held while a sink runs.
 */
#include "Log.h"

#include "ConsoleLogSink.h"
#include "RotatingFileLogSink.h"

#include <string_view>

namespace {

QString lastPathComponentOf(const char *path)
{
    // Cut in the bytes first: only the name is converted, not the whole source path.
    std::string_view p(path);
    // "a/b/" gives "b"; a lone "/" gives an empty text.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    if (const std::size_t slash = p.rfind('/'); slash != std::string_view::npos)
        p.remove_prefix(slash + 1);
    return QString::fromUtf8(p.data(), qsizetype(p.size()));
}

// A thread's lines mostly come from the same few places in turn: the last source file's name is
// kept, so a line from it costs no conversion and no allocation.
QString lastPathComponent(const char *path)
{
    thread_local const char *lastPath = nullptr;
    thread_local QString lastName;
    // The address is compared, not the text: names from source_location have static storage, and
    // the same name at another address only costs one more conversion.
    if (path != lastPath) {
        lastName = lastPathComponentOf(path);
        lastPath = path;
    }
    return lastName;
}

} // namespace

Log &Log::shared()
{
    static Log instance;
    return instance;
}

Log::Log()
{
    m_sinks.store(std::make_shared<const LogSinkList>(LogSinkList{std::make_shared<ConsoleLogSink>()}));
}

LogSinkList Log::sinks() const
{
    return *m_sinks.load();
}

void Log::setSinks(LogSinkList sinks)
{
    // The old list lives until the last call using it returns, so a sink dropped here may be
    // destroyed on a logging thread.
    m_sinks.store(std::make_shared<const LogSinkList>(std::move(sinks)));
}

void Log::dispatch(LogLevel level, const QString &category, const QString &message, const std::source_location &where)
{
    const LogEntry entry{QDateTime::currentDateTimeUtc(),
                         level,
                         category,
                         message,
                         lastPathComponent(where.file_name()),
                         qint64(where.line())};
    const std::shared_ptr<const LogSinkList> list = m_sinks.load();
    for (const auto &sink : *list) {
        if (sink)
            sink->write(entry);
    }
}

void Log::log(LogLevel level, const QString &category, const QString &message, const std::source_location &where)
{
    // A larger value is less severe: at minimum Info (1), Debug (2) is dropped and Error (0)
    // passes.
    if (int(level) > m_minimumLevel.load(std::memory_order_relaxed))
        return;
    dispatch(level, category, message, where);
}

void Log::error(const QString &category, const QString &message, const std::source_location &where)
{
    dispatch(LogLevel::Error, category, message, where);
}

void Log::info(const QString &category, const QString &message, const std::source_location &where)
{
    if (minimumLevel() == LogLevel::Error)
        return;
    dispatch(LogLevel::Info, category, message, where);
}

void Log::debug(const QString &category, const QString &message, const std::source_location &where)
{
    if (minimumLevel() != LogLevel::Debug)
        return;
    dispatch(LogLevel::Debug, category, message, where);
}

void Log::always(const QString &category, const QString &message, const std::source_location &where)
{
    dispatch(LogLevel::Info, category, message, where);
}

void Log::flush()
{
    // Sinks are flushed one after another, so their waits add up.
    const std::shared_ptr<const LogSinkList> list = m_sinks.load();
    for (const auto &sink : *list) {
        if (sink)
            sink->flush();
    }
}

std::shared_ptr<RotatingFileLogSink> Log::fileSink()
{
    const std::shared_ptr<const LogSinkList> list = shared().m_sinks.load();
    for (const auto &sink : *list) {
        // The cast of an empty slot gives null, so such slots are passed over.
        if (auto file = std::dynamic_pointer_cast<RotatingFileLogSink>(sink))
            return file;
    }
    return nullptr;
}

std::optional<QString> Log::fileLoggingError()
{
    const auto sink = fileSink();
    if (!sink)
        return std::nullopt;
    return sink->fileLoggingError();
}
