#pragma once

#include "LogSink.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LogLineMemo;
class LogWriter;

// Appends formatted lines to "<base>.log" in a folder, rotating by size into "<base>-1.log" …
// "<base>-(maxFiles-1).log". Callers only queue the entry; formatting and all file work run on
// the log's writer thread (LogWriter, shared with the console sink), in order. A file that cannot be opened or written
// puts the sink into a failing state that counts lost lines and, once a write succeeds again, leaves a recovery note in
// the file.
class RotatingFileLogSink : public LogSink {
public:
    enum class DiagnosticLevel { Fault, Error, Notice };
    using DiagnosticHandler = std::function<void(DiagnosticLevel, const QString &)>;

    static constexpr qsizetype defaultQueueCapacity = 100000;
    // The writer sleeps until a line finds it asleep and writes at most once a tick: a lone line
    // goes out at once, lines that keep coming a tick's worth at a time, one write for each
    // batch. Error lines and flush() cut the tick short. (The writer's own figure, shared by all
    // sinks.)
    static constexpr std::chrono::milliseconds tick{20};
    // The file is synced at most this often; error lines, flush() and the end sync at once.
    static constexpr std::chrono::milliseconds syncInterval{250};

    // baseName: std::nullopt takes defaultBaseName(); an empty text is taken as given.
    RotatingFileLogSink(const QString &folder, const std::optional<QString> &baseName, qint64 maxFileSize,
                        qint64 maxFiles, qsizetype queueCapacity = defaultQueueCapacity,
                        DiagnosticHandler diagnostics = {});
    ~RotatingFileLogSink() override;

    RotatingFileLogSink(const RotatingFileLogSink &) = delete;
    RotatingFileLogSink &operator=(const RotatingFileLogSink &) = delete;

    void write(const LogEntry &entry) override;

    QString folder() const { return m_folder; }
    QString baseName() const { return m_baseName; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    qint64 maxFiles() const { return m_maxFiles; }
    // Path of the current file (index <= 0) or of the rotated file with that index.
    QString fileURL(qint64 index) const;

    // Log files of this sink by exact name ("<base>.log", "<base>-N.log" with N decimal digits),
    // current file first, then by rotation index.
    QStringList logFiles() const;
    qint64 totalSize() const;
    // Removes every log file and starts a new, empty current file. Waits for the worker.
    void clearAll();
    // Waits until every line queued so far has been handled.
    void flush() override;

    std::optional<QString> fileLoggingError() const;

    // The least time between two attempts to reopen a broken file, or to rotate again after a
    // rotation failed. Five seconds unless a test shortens it.
    void setReopenInterval(std::chrono::milliseconds interval);

    static QString defaultFolder(const QString &appName);
    static QString defaultBaseName();
    static QString defaultBaseName(const QString &applicationName);
    // -1 for the current file, the numeric index for "<base>-N.log", the largest value otherwise.
    static qint64 rotationIndex(const QString &fileName, const QString &baseName);

private:
    struct Task {
        LogEntry entry;               // a line, formatted on the worker
        std::function<void()> action; // or work to run on the worker
    };

    // Takes the queue and writes it; on the writer, or on the sink's thread at its end.
    // When the writer must come back without a new line: when the sync of what was written is
    // due, or never.
    std::chrono::steady_clock::time_point drain(LogLineMemo &memo, bool final);
    void openCurrentFile();
    void noteFailure(const QString &text);
    void writeBatch(std::deque<Task> &tasks, LogLineMemo &memo);
    void writeBytes(const QByteArray &data, qint64 lineCount);
    // Syncs what was written since the last sync.
    void syncNow();
    void rotate();
    // Moves the current file to index 1 and the older ones up; 0, or the errno of the failed
    // move of the current file, after which every file is where it was.
    int shiftFiles();
    void runOnWorker(std::function<void()> action);
    void diagnose(DiagnosticLevel level, const QString &text) const;
    QByteArray noteLine(const QString &message) const;

    const QString m_folder;
    const QString m_baseName;
    const qint64 m_maxFileSize;
    const qint64 m_maxFiles;
    const qsizetype m_queueCapacity;
    DiagnosticHandler m_diagnostics;

    // Guarded by m_queueMutex.
    std::mutex m_queueMutex;
    std::deque<Task> m_queue;
    qsizetype m_queuedLines = 0;
    qint64 m_overflowLines = 0;
    std::optional<QDateTime> m_overflowSince;
    bool m_urgent = false; // an error line or a flush: write and sync at the writer's next pass

    // Writer state: touched only in drain() and what it runs (or before the sink is attached).
    std::deque<Task> m_batch;
    int m_fd = -1;
    qint64 m_currentSize = 0;
    std::optional<QString> m_createDirectoryError;
    std::optional<QDateTime> m_failingSince;
    qint64 m_lostLines = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastReopenAttempt;
    std::optional<std::chrono::steady_clock::time_point> m_lastFailedRotation;
    std::chrono::milliseconds m_reopenInterval{5000};
    std::optional<QByteArray> m_pendingNote;
    bool m_unsynced = false;
    std::chrono::steady_clock::time_point m_lastSync{};

    mutable std::mutex m_errorLock;
    std::optional<QString> m_fileLoggingError;

    std::shared_ptr<LogWriter> m_writer;
    int m_client = 0;
};
