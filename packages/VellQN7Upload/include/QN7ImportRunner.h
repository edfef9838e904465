#pragma once

#include "QN7ImportError.h"
#include "QN7ImportPlanner.h"
#include "QN7ImportProgress.h"
#include "QN7ImportResult.h"
#include "QN7UploadConfig.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Adds dropped files to the upload folder: plans the drop, copies each file of a unit to a
// ".part" file beside its final place on a background thread, then places the unit on the main
// thread (new files first, replacements last, all undone when one fails). It wakes the queue
// every 25 units so that uploads start during a long import, reports progress, and stops
// between units when cancelled. One import at a time; lives on the main thread.
class QN7ImportRunner : public QObject {
    Q_OBJECT
public:
    explicit QN7ImportRunner(QObject *parent = nullptr);
    ~QN7ImportRunner() override;

    // Every file of every running upload job: a dropped file never replaces one of them.
    void setBusyFiles(std::function<QList<QUrl>()> busyFiles) { m_busyFiles = std::move(busyFiles); }

    // Starts an import of `urls` into config.forUploadFolder. The future carries the result,
    // or a QN7ImportError when another import runs or the upload folder cannot be created;
    // in both cases nothing else changes. Cancelling the future stops the import before its
    // next unit, like cancelImport(), but then no result is delivered.
    QFuture<QN7ImportResult> importFiles(const QList<QUrl> &urls, const QN7UploadConfig &config);

    // Stops the running import before its next unit; nothing when none runs.
    void cancelImport();

    bool isImporting() const { return m_progress.has_value(); }
    bool isCancelRequested() const { return m_cancelRequested; }
    const std::optional<QN7ImportProgress> &progress() const { return m_progress; }

    // Copies src to part, replacing a stale part file (never a folder), keeping src's
    // modification time. Returns the user-facing error description on failure, leaving no
    // part behind. Thread-safe; blocking.
    static std::optional<QString> copyToPart(const QString &srcPath, const QString &partPath);

    // The temporary name beside the final one under which a file is copied (purpose "part") or
    // a replaced file is kept ("replaced"): ".qn7-<hash of the name>.<purpose>", short whatever
    // the name's length, hidden from the listing, and the same for the same name so that a
    // leftover of an interrupted import is reused rather than piled up.
    static QString tempFileName(const QString &name, QStringView purpose = u"part");

    // How many units may reach placement between two wake-ups.
    static constexpr int unitsPerWake = 25;

Q_SIGNALS:
    // A line for the log (outside text still unescaped).
    void logLine(const QString &line);
    // The progress of the running import; none when it ends.
    void progressChanged(const std::optional<QN7ImportProgress> &progress);
    // A waiting file's content has been replaced: it must become stable again and carries no
    // retry delay. Comes before fileAdded() for the same file.
    void fileReplaced(const QUrl &file);
    // A file has just been placed, complete, under its final name.
    void fileAdded(const QUrl &file);
    // New files are ready: wake the pass loop, or start a pass without relisting.
    void wakeRequested();

private:
    struct Run;

    void say(const QString &line);
    void publishProgress();
    struct Copier;
    void startCopier();
    void fileStarting(qsizetype unit, qsizetype file);
    void fileCopied(qsizetype unit, qsizetype file, const std::optional<QString> &error);
    void copierStopped(bool cancelled);
    void executeUnit(QN7ImportPlanner::PlannedUnit &unit);
    bool renumberIfBusy(QN7ImportPlanner::PlannedUnit &unit);
    void finish();
    QString partPath(const QString &name) const;
    QString destPath(const QString &name) const;

    std::function<QList<QUrl>()> m_busyFiles;
    std::optional<QN7ImportProgress> m_progress;
    bool m_cancelRequested = false;
    std::unique_ptr<Run> m_run;
};
