#pragma once

#include "UploadStatusLight.h"

#include <QObject>
#include <QTimer>

// The upload light's state and effects apart from drawing: it holds the inputs, diagnoses the
// upload folder on a worker (never while painting: a hung network mount must not freeze the
// window), writes the light's trail of log lines under the owner's category, asks the owner to
// refresh every 5 seconds while the light is on screen, and runs the popover's actions.
class UploadStatusLightController : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 5000;

    explicit UploadStatusLightController(const UploadStatusLight::Inputs &inputs, QObject *parent = nullptr);

    const UploadStatusLight::Inputs &inputs() const { return m_in; }
    // The probe's finding for the current folder, once it has come back.
    const UploadStatusLight::Probed &probed() const { return m_probed; }
    bool isProbing() const { return m_probing; }
    std::optional<FolderAccessProblem> folderProblem() const
    {
        return UploadStatusLight::folderAccessProblem(m_in, m_probed);
    }

    // Each emits changed() and runs the change loggers only on a real change.
    void setStatus(const UploadStatusLight::Status &status);
    void setQueueFolder(const std::optional<QUrl> &folder);
    // A new number asks the owner to refresh.
    void setSessionCount(int count);

    // The light's view came on screen or left it. The first coming runs the loggers once; from
    // then on they log every change, hidden or not.
    void setOnScreen(bool on);
    // Whether the status stands on what the owner has counted (it does unless told otherwise).
    // While it does not, the loggers' first run waits for it: "ready — 0 waiting" logged before
    // the folder was read would say the opposite of what may lie there.
    void setStatusKnown(bool known);
    // The popover opened: refresh, then the "opened" line.
    void popoverOpened();

    void startUploads();
    void checkAgain();
    void retryFailed();
    void showInFileManager();
    void runExtraAction();

Q_SIGNALS:
    void changed();
    // The folder diagnosis came back (for tests and the view).
    void probeFinished();

private:
    friend struct UploadStatusLightControllerTesting;

    void info(const QString &text) const;
    void error(const QString &text) const;
    void logChanges(const UploadStatusLight::Inputs &before);
    void logState(StatusLightState before, StatusLightState now, bool first);
    void logFolder(const std::optional<QString> &before, const std::optional<QString> &now);
    void logSidecars();
    void startProbe();
    void updateRefreshTimer();
    void startLogging();

    UploadStatusLight::Inputs m_in;
    UploadStatusLight::Probed m_probed;
    bool m_probing = false;
    quint64 m_probeGeneration = 0;
    bool m_onScreen = false;
    bool m_statusKnown = true;
    bool m_logging = false; // the loggers have had their first run
    int m_loggedStuckPhotos = 0;
    QTimer m_refreshTimer;
};
