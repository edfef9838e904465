#include "RotatingFileLogSink.h"

#include "LogFileRename.h"
#include "LogWriter.h"
#include "PlatformPaths.h"
#include "SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <future>
#include <unistd.h>
#include <vector>

namespace {

QString describeErrno(int code)
{
    return QStringLiteral("POSIX#%1 — %2").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString noteTime(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// 0 when nothing is at the path, else its stat mode.
mode_t entryMode(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode : 0;
}

// Only names this sink makes: "<base>.log" and "<base>-N.log" with N in decimal digits. A looser
// prefix rule would also take "<base>-Helper.log" or "<base>-old.log", which may belong to another
// program sharing the folder, and clearAll would delete them.
bool isOwnLogFileName(const QString &name, const QString &current, const QString &prefix)
{
    if (name == current)
        return true;
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1StringView(".log")))
        return false;
    const QStringView digits = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.isEmpty())
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::atomic<LogFileRename::Function> &LogFileRename::hook()
{
    static std::atomic<Function> function{&::rename};
    return function;
}

RotatingFileLogSink::RotatingFileLogSink(const QString &folder, const std::optional<QString> &baseName,
                                         qint64 maxFileSize, qint64 maxFiles, qsizetype queueCapacity,
                                         DiagnosticHandler diagnostics)
    : m_folder(folder)
    , m_baseName(baseName ? *baseName : defaultBaseName())
    , m_maxFileSize(maxFileSize)
    , m_maxFiles(maxFiles)
    , m_queueCapacity(std::max<qsizetype>(1, queueCapacity))
    , m_diagnostics(std::move(diagnostics))
{
    // The lines carry accounts and customer codes: the folder is the user's alone.
    if (const int err = PlatformPaths::makeFolderErrno(m_folder, 0700))
        m_createDirectoryError = describeErrno(err);
    openCurrentFile();
    m_writer = LogWriter::shared();
    m_client = m_writer->attach([this](LogLineMemo &memo) { return drain(memo, false); },
                                [this] {
                                    std::lock_guard lock(m_queueMutex);
                                    return !m_queue.empty() || m_overflowLines > 0;
                                });
}

static_assert(RotatingFileLogSink::tick == LogWriter::tick);

RotatingFileLogSink::~RotatingFileLogSink()
{
    // Once detached, the writer never comes back here: what is still queued is written and
    // synced on this thread.
    m_writer->detach(m_client);
    LogLineMemo memo;
    drain(memo, true);
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RotatingFileLogSink::fileURL(qint64 index) const
{
    if (index <= 0)
        return QDir(m_folder).filePath(m_baseName + QStringLiteral(".log"));
    return QDir(m_folder).filePath(m_baseName + u'-' + QString::number(index) + QStringLiteral(".log"));
}

void RotatingFileLogSink::write(const LogEntry &entry)
{
    const bool urgent = entry.level == LogLevel::Error;
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedLines >= m_queueCapacity) {
            // The disk cannot keep up: never make the caller wait, count the line as lost.
            if (m_overflowLines == 0)
                m_overflowSince = QDateTime::currentDateTimeUtc();
            ++m_overflowLines;
            return;
        }
        m_queue.push_back(Task{entry, {}});
        ++m_queuedLines;
        // Only the line that finds the writer asleep wakes it (and an error line, which must not
        // wait for the tick); the others are taken at its next tick.
        wake = m_writer->takeSleeping() || (urgent && !m_urgent);
        m_urgent = m_urgent || urgent;
    }
    if (wake)
        m_writer->wake(urgent);
}

std::chrono::steady_clock::time_point RotatingFileLogSink::drain(LogLineMemo &memo, bool final)
{
    bool urgent = final;
    qint64 overflow = 0;
    std::optional<QDateTime> overflowSince;
    {
        std::lock_guard lock(m_queueMutex);
        m_batch.swap(m_queue);
        m_queuedLines = 0;
        urgent = std::exchange(m_urgent, false) || urgent;
        overflow = std::exchange(m_overflowLines, 0);
        overflowSince = std::exchange(m_overflowSince, std::nullopt);
    }
    if (overflow > 0) {
        if (!m_failingSince) {
            noteFailure(QStringLiteral("log queue full: lines were dropped before reaching the file"));
            m_failingSince = overflowSince;
        }
        m_lostLines += overflow;
    }
    writeBatch(m_batch, memo);
    m_batch.clear();
    if (m_unsynced && (urgent || std::chrono::steady_clock::now() - m_lastSync >= syncInterval))
        syncNow();
    // Lines written but not yet synced bring the writer back when their sync comes due; nothing
    // else does until the next line.
    return m_unsynced ? m_lastSync + syncInterval : LogWriter::never;
}

void RotatingFileLogSink::writeBatch(std::deque<Task> &tasks, LogLineMemo &memo)
{
    // Lines that arrived together are written with one write and one sync, but never across a
    // rotation boundary, so the files hold exactly what line-by-line writing would give.
    QByteArray pending;
    qint64 pendingLines = 0;
    auto flushPending = [&] {
        if (pendingLines > 0)
            writeBytes(pending, pendingLines);
        pending.clear();
        pendingLines = 0;
    };

    LogLineMemo::Cursor cursor;
    for (Task &task : tasks) {
        if (task.action) {
            flushPending();
            task.action();
            continue;
        }
        const QByteArray line = memo.line(task.entry, cursor);
        const qint64 size = line.size();
        const bool overflows = m_currentSize + pending.size() + size > m_maxFileSize;
        if (overflows) {
            flushPending();
            const auto now = std::chrono::steady_clock::now();
            const bool rotationHeldBack = m_lastFailedRotation && now - *m_lastFailedRotation < m_reopenInterval;
            if (!rotationHeldBack)
                rotate();
        }
        pending.append(line);
        ++pendingLines;
        if (m_currentSize + pending.size() > m_maxFileSize)
            flushPending();
    }
    flushPending();
}

void RotatingFileLogSink::writeBytes(const QByteArray &data, qint64 lineCount)
{
    if (m_fd < 0) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_lastReopenAttempt || now - *m_lastReopenAttempt >= m_reopenInterval) {
            m_lastReopenAttempt = now;
            openCurrentFile();
        }
        if (m_fd < 0) {
            m_lostLines += lineCount;
            return;
        }
    }

    QByteArray bytes;
    if (m_failingSince) {
        std::optional<QString> error;
        {
            std::lock_guard lock(m_errorLock);
            error = m_fileLoggingError;
        }
        const QString message = QStringLiteral("log file was unwritable from ") + noteTime(*m_failingSince) +
                                QStringLiteral(" to ") + noteTime(QDateTime::currentDateTimeUtc()) +
                                QStringLiteral(" (") + QString::number(m_lostLines) + QStringLiteral(" lines lost): ") +
                                error.value_or(QStringLiteral("unknown error"));
        bytes.append(noteLine(message));
    }
    if (m_pendingNote)
        bytes.append(*m_pendingNote);
    bytes.append(data);

    int error = 0;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        p += n;
        left -= n;
    }
    if (error) {
        noteFailure(QStringLiteral("log file write failed: ") + fileURL(0) + QStringLiteral(" — ") +
                    describeErrno(error));
        m_lostLines += lineCount;
        return;
    }

    if (m_failingSince) {
        diagnose(DiagnosticLevel::Notice,
                 QStringLiteral("log file writable again: %1 (%2 lines lost)").arg(fileURL(0)).arg(m_lostLines));
        m_failingSince.reset();
        m_lostLines = 0;
        std::lock_guard lock(m_errorLock);
        m_fileLoggingError.reset();
    }
    m_pendingNote.reset();
    m_currentSize += bytes.size();
    m_unsynced = true;
}

void RotatingFileLogSink::syncNow()
{
    if (!m_unsynced)
        return;
    m_unsynced = false;
    m_lastSync = std::chrono::steady_clock::now();
    if (m_fd < 0 || ::fdatasync(m_fd) == 0 || errno == EINVAL || errno == EROFS)
        return;
    // The lines are in the file's cache but may not reach the disk: report it like a failed write.
    noteFailure(QStringLiteral("log file write failed: ") + fileURL(0) + QStringLiteral(" — ") + describeErrno(errno));
}

void RotatingFileLogSink::openCurrentFile()
{
    const QString path = fileURL(0);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        m_fd = -1;
        QString text =
            QStringLiteral("log file cannot be opened: ") + path + QStringLiteral(" — ") + describeErrno(err);
        if (m_createDirectoryError)
            text += QStringLiteral("; creating ") + m_folder + QStringLiteral(" failed: ") + *m_createDirectoryError;
        text += QStringLiteral("; file logging is OFF");
        noteFailure(text);
        return;
    }
    m_fd = fd;
    // Another copy of the program may have written to the same file: count from its real size.
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        m_currentSize = qint64(st.st_size);
}

void RotatingFileLogSink::noteFailure(const QString &text)
{
    if (m_failingSince)
        return;
    m_failingSince = QDateTime::currentDateTimeUtc();
    m_lostLines = 0;
    diagnose(DiagnosticLevel::Fault, text);
    std::lock_guard lock(m_errorLock);
    m_fileLoggingError = text;
}

void RotatingFileLogSink::rotate()
{
    syncNow();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_maxFiles > 1) {
        if (const int err = shiftFiles()) {
            const QString message = QStringLiteral("log rotate failed: ") + m_baseName + QStringLiteral(".log → ") +
                                    QFileInfo(fileURL(1)).fileName() + QStringLiteral(" — ") + describeErrno(err);
            diagnose(DiagnosticLevel::Error, message);
            m_pendingNote = noteLine(message);
            m_lastFailedRotation = std::chrono::steady_clock::now();
        } else {
            m_lastFailedRotation.reset();
        }
    } else {
        ::unlink(QFile::encodeName(fileURL(0)).constData());
    }
    m_currentSize = 0;
    openCurrentFile();
}

int RotatingFileLogSink::shiftFiles()
{
    // All or nothing: a rotation that cannot put the current file at index 1 must leave every
    // file as it was, or a rename that keeps failing would delete one older file per retry.
    // So the current file is set aside first, files that would be removed are only set aside
    // under hidden names, every move is undone when the last one fails, and the set-aside files
    // are deleted only once the rotation has succeeded.
    const auto path = [this](qint64 index) { return QFile::encodeName(fileURL(index)); };
    const auto hidden = [this](const QString &name) { return QFile::encodeName(QDir(m_folder).filePath(u'.' + name)); };
    const QByteArray current = path(0);
    const QByteArray parked = hidden(m_baseName + QStringLiteral(".log.rotating"));
    if (LogFileRename::rename(current.constData(), parked.constData()) != 0)
        return errno;

    std::vector<std::pair<QByteArray, QByteArray>> moves; // made so far, undone in reverse
    std::vector<QByteArray> retired;
    const auto move = [&moves](const QByteArray &from, const QByteArray &to) {
        if (LogFileRename::rename(from.constData(), to.constData()) == 0)
            moves.emplace_back(from, to);
    };
    // Stands for removing the file at an index. A folder there cannot be removed and stays.
    const auto retire = [&](qint64 index) {
        const QByteArray file = path(index);
        const mode_t mode = entryMode(file);
        if (mode == 0 || S_ISDIR(mode))
            return;
        const QByteArray aside = hidden(m_baseName + u'-' + QString::number(index) + QStringLiteral(".log.retired"));
        const qsizetype before = qsizetype(moves.size());
        move(file, aside);
        if (qsizetype(moves.size()) > before)
            retired.push_back(aside);
    };

    for (qint64 i = m_maxFiles - 1; i >= 2; --i) {
        retire(i);
        if (entryMode(path(i)) == 0 && entryMode(path(i - 1)) != 0)
            move(path(i - 1), path(i));
    }
    retire(1);

    const QByteArray first = path(1);
    int err = 0;
    const mode_t firstMode = entryMode(first);
    if (firstMode != 0 && !S_ISDIR(firstMode))
        err = EEXIST; // never overwrite a file that could not be set aside
    else if (LogFileRename::rename(parked.constData(), first.constData()) != 0)
        err = errno;
    if (err) {
        for (auto it = moves.rbegin(); it != moves.rend(); ++it)
            LogFileRename::rename(it->second.constData(), it->first.constData());
        LogFileRename::rename(parked.constData(), current.constData());
        return err;
    }
    for (const QByteArray &file : retired)
        ::unlink(file.constData());
    return 0;
}

QByteArray RotatingFileLogSink::noteLine(const QString &message) const
{
    const LogEntry note{QDateTime::currentDateTimeUtc(), LogLevel::Error,
                        QStringLiteral("log"),           message,
                        QStringLiteral("VellLog/Log"),   268};
    QByteArray line = note.formattedLine().toUtf8();
    line.append('\n');
    return line;
}

void RotatingFileLogSink::diagnose(DiagnosticLevel level, const QString &text) const
{
    if (m_diagnostics) {
        m_diagnostics(level, text);
        return;
    }
    const SystemLog::Priority priority = level == DiagnosticLevel::Fault   ? SystemLog::Priority::Critical
                                         : level == DiagnosticLevel::Error ? SystemLog::Priority::Error
                                                                           : SystemLog::Priority::Notice;
    SystemLog::send(SystemLog::defaultSubsystem(), QStringLiteral("VellLog"), priority, text);
    // Whoever runs the program from a terminal sees the trouble too.
    const QByteArray bytes = (QStringLiteral("VellLog: ") + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void RotatingFileLogSink::runOnWorker(std::function<void()> action)
{
    if (m_writer->onWriterThread()) {
        action();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(Task{{}, [&] {
                                   action();
                                   done.set_value();
                               }});
        m_urgent = true;
    }
    m_writer->wake(true);
    finished.wait();
}

void RotatingFileLogSink::flush()
{
    // The lines queued before this are written by then; syncing them is what makes a flush at
    // exit keep them through a power cut.
    runOnWorker([this] { syncNow(); });
}

void RotatingFileLogSink::setReopenInterval(std::chrono::milliseconds interval)
{
    runOnWorker([this, interval] { m_reopenInterval = interval; });
}

void RotatingFileLogSink::clearAll()
{
    runOnWorker([this] {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        for (const QString &file : logFiles())
            ::unlink(QFile::encodeName(file).constData());
        m_currentSize = 0;
        openCurrentFile();
    });
}

std::optional<QString> RotatingFileLogSink::fileLoggingError() const
{
    std::lock_guard lock(m_errorLock);
    return m_fileLoggingError;
}

qint64 RotatingFileLogSink::rotationIndex(const QString &fileName, const QString &baseName)
{
    if (fileName == baseName + QStringLiteral(".log"))
        return -1;
    QString stem = fileName;
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot > 0)
        stem.truncate(dot);
    const QString rest = stem.mid(baseName.size() + 1);
    if (rest.isEmpty())
        return LLONG_MAX;
    qsizetype i = 0;
    if (rest[0] == u'+' || rest[0] == u'-')
        i = 1;
    if (i == rest.size())
        return LLONG_MAX;
    for (qsizetype j = i; j < rest.size(); ++j) {
        if (rest[j] < u'0' || rest[j] > u'9')
            return LLONG_MAX;
    }
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    return ok ? value : LLONG_MAX;
}

QStringList RotatingFileLogSink::logFiles() const
{
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<QPair<qint64, QString>> kept;
    const QString current = m_baseName + QStringLiteral(".log");
    const QString prefix = m_baseName + u'-';
    for (const QString &name : names) {
        if (name.startsWith(u'.'))
            continue;
        if (!isOwnLogFileName(name, current, prefix))
            continue;
        kept.append({rotationIndex(name, m_baseName), name});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    for (const auto &entry : kept)
        result.append(dir.filePath(entry.second));
    return result;
}

qint64 RotatingFileLogSink::totalSize() const
{
    qint64 total = 0;
    for (const QString &file : logFiles()) {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0)
            total += qint64(st.st_size);
    }
    return total;
}

QString RotatingFileLogSink::defaultFolder(const QString &appName)
{
    const QString folder = QDir(PlatformPaths::stateHome()).filePath(appName);
    PlatformPaths::makeFolderErrno(folder, 0700);
    return folder;
}

QString RotatingFileLogSink::defaultBaseName(const QString &applicationName)
{
    QString out;
    const QList<uint> scalars = applicationName.toUcs4();
    for (const uint c : scalars) {
        const QChar::Category cat = QChar::category(char32_t(c));
        const bool letterMarkDigit = (cat >= QChar::Mark_NonSpacing && cat <= QChar::Number_Other) ||
                                     (cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other);
        if (letterMarkDigit || c == '-' || c == '_')
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    }
    return out.isEmpty() ? QStringLiteral("app") : out;
}

QString RotatingFileLogSink::defaultBaseName()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return QStringLiteral("app");
    return defaultBaseName(name);
}
