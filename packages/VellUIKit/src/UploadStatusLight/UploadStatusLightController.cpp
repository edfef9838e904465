/*
 * Keeps the inputs of one upload light and turns changes to them into a changed signal, log lines
 * and a background look at the queue folder. A setter does nothing when the value is the same. New
 * status and folder values are stored first and announced last, so listeners read the new state.
 * Log lines about changes begin only once the light is on screen and its status is known. Folder
 * probes run on the thread pool, and a generation counter lets only the latest one deliver its
 * result.
 */
#include "UploadStatusLightController.h"

#include "FileManagerReveal.h"
#include "Log.h"
#include "LogText.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

using USL = UploadStatusLight;

// The inputs may already carry a folder problem, so the first probe starts here. The timer is only
// prepared; setOnScreen starts it.
UploadStatusLightController::UploadStatusLightController(const USL::Inputs &inputs, QObject *parent)
    : QObject(parent)
    , m_in(inputs)
{
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_in.refresh)
            m_in.refresh();
    });
    startProbe();
}

// Outside text (folder problems, hold reasons, file names) reaches these lines; it is escaped
// so it can never split or forge a log line.
void UploadStatusLightController::info(const QString &text) const
{
    // The name and the text are joined without a separator, which is why the messages begin with a
    // space.
    Log::shared().info(m_in.logCategory, escapeLogText(m_in.name + text));
}

void UploadStatusLightController::error(const QString &text) const
{
    Log::shared().error(m_in.logCategory, escapeLogText(m_in.name + text));
}

void UploadStatusLightController::setStatus(const USL::Status &status)
{
    if (status == m_in.status)
        return;
    // A full copy, because the light's state is worked out from the whole inputs, not from the
    // status alone.
    const USL::Inputs before = m_in;
    m_in.status = status;
    // Only a change in the folder problem makes the last probe stale. A status that differs
    // elsewhere, say in its failed count, keeps the result already found.
    if (before.status.sourceFolderProblem != status.sourceFolderProblem)
        startProbe();
    logChanges(before);
    Q_EMIT changed();
}

void UploadStatusLightController::setQueueFolder(const std::optional<QUrl> &folder)
{
    if (folder == m_in.queueFolder)
        return;
    m_in.queueFolder = folder;
    startProbe();
    Q_EMIT changed();
}

// Sends no changed signal itself; a new count only asks the owner for a refresh.
void UploadStatusLightController::setSessionCount(int count)
{
    if (count == m_in.sessionCount)
        return;
    m_in.sessionCount = count;
    if (m_in.refresh)
        m_in.refresh();
}

void UploadStatusLightController::setOnScreen(bool on)
{
    if (on == m_onScreen)
        return;
    m_onScreen = on;
    startLogging();
    updateRefreshTimer();
}

// Passing false after logging has begun does not stop it, since startLogging returns early once
// m_logging is set.
void UploadStatusLightController::setStatusKnown(bool known)
{
    m_statusKnown = known;
    startLogging();
}

// Writes the starting point that later changes are measured against. The state is passed as both
// before and now with first set, so even a calm light gets its line, while a readable folder stays
// silent because there is no earlier problem to clear.
void UploadStatusLightController::startLogging()
{
    if (m_logging || !m_onScreen || !m_statusKnown)
        return;
    m_logging = true;
    const StatusLightState state = USL::lightState(m_in);
    logState(state, state, true);
    logFolder(std::nullopt, m_in.status.sourceFolderProblem);
    logSidecars();
}

// A running timer is left alone, since starting it again would begin its interval anew.
void UploadStatusLightController::updateRefreshTimer()
{
    if (m_onScreen && m_in.refresh) {
        if (!m_refreshTimer.isActive())
            m_refreshTimer.start();
    } else {
        m_refreshTimer.stop();
    }
}

void UploadStatusLightController::popoverOpened()
{
    // The line tells what the user saw when opening, not what the refresh brings.
    const QString summary = USL::logSummary(m_in);
    if (m_in.refresh)
        m_in.refresh();
    info(QStringLiteral(" upload light opened — ") + summary);
}

// Changes that come before logging starts are dropped here; the first lines from startLogging
// describe whatever holds by then.
void UploadStatusLightController::logChanges(const USL::Inputs &before)
{
    if (!m_logging)
        return;
    const StatusLightState was = USL::lightState(before), now = USL::lightState(m_in);
    if (was != now)
        logState(was, now, false);
    if (before.status.sourceFolderProblem != m_in.status.sourceFolderProblem)
        logFolder(before.status.sourceFolderProblem, m_in.status.sourceFolderProblem);
    logSidecars();
}

void UploadStatusLightController::logState(StatusLightState before, StatusLightState now, bool first)
{
    const auto calm = [](StatusLightState s) { return s == StatusLightState::ready || s == StatusLightState::busy; };
    // Work starting and ending is no news; only trouble and its end are.
    if (!first && calm(before) && calm(now))
        return;
    info(QStringLiteral(" upload light ") + toString(now) + QStringLiteral(" — ") + USL::logSummary(m_in));
}

// A problem whose wording changes is logged again as an error. The line about the folder being
// readable again needs an earlier problem.
void UploadStatusLightController::logFolder(const std::optional<QString> &before, const std::optional<QString> &now)
{
    if (now)
        error(QStringLiteral(" upload light: can't read the upload folder — ") + *now);
    else if (before)
        info(QStringLiteral(" upload light: upload folder readable again"));
}

// Compares counts, not files: two held photos replaced by two others log nothing. With 5 held, the
// line names the first three and ends in an ellipsis; with 3 it names them all.
void UploadStatusLightController::logSidecars()
{
    const QList<USL::Skipped> held = USL::sidecarSkipped(m_in);
    const int count = int(held.size());
    if (count == m_loggedStuckPhotos)
        return;
    m_loggedStuckPhotos = count;
    if (count == 0) {
        info(QStringLiteral(" upload light: no photos held back for a missing sidecar"));
        return;
    }
    QStringList names;
    for (int i = 0; i < std::min(3, count); ++i)
        names << held[i].url.fileName();
    error(QStringLiteral(" upload light: ") + QString::number(count) +
          QStringLiteral(" photo(s) NOT QUEUED — missing .plist sidecar (") + names.join(QStringLiteral(", ")) +
          (count >= 4 ? QStringLiteral(", …") : QString()) + QStringLiteral(")"));
}

// The generation rises even when no new probe follows, so a probe still running for the old folder
// finds a different number and is ignored.
void UploadStatusLightController::startProbe()
{
    // Whatever was found belongs to the old folder or the old report.
    const quint64 generation = ++m_probeGeneration;
    m_probed.reset();
    if (!m_in.status.sourceFolderProblem || !m_in.queueFolder) {
        m_probing = false;
        return;
    }
    m_probing = true;
    const QUrl folder = *m_in.queueFolder;
    // The controller may be destroyed while the worker runs, so the worker carries a guarded
    // pointer and leaves it untested until back on the application's thread.
    QPointer<UploadStatusLightController> self(this);
    QThreadPool::globalInstance()->start([self, generation, folder] {
        const USL::Probed found = FolderAccessProblem::probe(folder);
        // Posted to the application object rather than to the controller, which may be gone by
        // then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, found] {
                if (!self || self->m_probeGeneration != generation)
                    return; // gone, or a newer probe is under way
                // Both fields are set before the signals, so a slot that reads them sees the
                // finished probe.
                self->m_probing = false;
                self->m_probed = found;
                Q_EMIT self->changed();
                Q_EMIT self->probeFinished();
            },
            Qt::QueuedConnection);
    });
}

void UploadStatusLightController::startUploads()
{
    // Logged before the callback runs, so the summary shows the state the user acted on and not
    // what the callback makes of it.
    info(QStringLiteral(" uploads STARTED from the upload light — ") + USL::logSummary(m_in));
    if (m_in.start)
        m_in.start();
}

void UploadStatusLightController::checkAgain()
{
    info(QStringLiteral(" account CHECKED AGAIN from the upload light — ") + USL::logSummary(m_in));
    if (m_in.retryAccount)
        m_in.retryAccount();
}

void UploadStatusLightController::retryFailed()
{
    info(QStringLiteral(" failed uploads RETRIED from the upload light — ") + USL::logSummary(m_in));
    if (m_in.retryFailed)
        m_in.retryFailed();
}

void UploadStatusLightController::showInFileManager()
{
    if (!m_in.queueFolder)
        return;
    const QString path = QDir::cleanPath(m_in.queueFolder->toLocalFile());
    info(QStringLiteral(" upload light: Show in File Manager — ") + path);
    FileManagerReveal::reveal(path);
}

void UploadStatusLightController::runExtraAction()
{
    if (!m_in.extraAction)
        return;
    info(QStringLiteral(" upload light: ") + m_in.extraAction->title);
    if (m_in.extraAction->perform)
        m_in.extraAction->perform();
}
