#pragma once

#include "FolderAccessProblem.h"
#include "StatusLightState.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The upload summary light: its owner hands it a plain snapshot of the uploads and a few
// functions, and every state, text and log summary it shows is a pure function of those inputs
// and of the last diagnosis of the upload folder (made off the main thread by the view's
// controller). Numbers are written as plain decimals. It knows nothing of any station.
class UploadStatusLight {
public:
    enum class QueueState { idle, uploading, paused };

    // A file left out of the queue, and why.
    struct Skipped {
        QUrl url;
        QString reason;
        bool operator==(const Skipped &) const = default;
    };

    // The snapshot.
    struct Status {
        int pendingCount = 0;
        int uploadingCount = 0;
        int failedCount = 0;
        QueueState queueState = QueueState::idle;
        bool isScanning = false;
        bool isEnabled = true;
        std::optional<QString> sourceFolderProblem;
        QList<Skipped> skipped;
        std::optional<QString> accountProblem;
        // The settings could not be read at start: the built-in ones are in use.
        std::optional<QString> settingsProblem;
        std::optional<QString> eventName;
        bool operator==(const Status &) const = default;
    };

    // One more popover button of the owner's.
    struct Action {
        QString title;
        QString systemImage;
        std::function<void()> perform;
    };

    // The light's inputs.
    struct Inputs {
        Status status;
        QString systemImage;
        QString name;
        qreal diameter = 22;
        std::optional<QColor> fill;
        std::optional<QColor> readyTint;
        int sessionCount = 0;
        QString logCategory;
        std::function<void()> refresh; // empty: never asked
        std::function<void()> start;
        std::function<void()> retryFailed;  // empty: no "Retry Failed"
        std::function<void()> retryAccount; // empty: no "Check Again"
        std::optional<QUrl> queueFolder;
        std::optional<Action> extraAction;
        bool calmWhenPaused = false;
        bool failuresApart = false;
    };

    // The probe's finding for the current upload folder, when one has come back.
    using Probed = std::optional<FolderAccessProblem>;

    static QList<Skipped> sidecarSkipped(const Inputs &in);
    static StatusLightState lightState(const Inputs &in);
    static QString headline(const Inputs &in);
    static QString detailTitle(const Inputs &in);
    static QString countsLine(const Inputs &in);
    static std::optional<QString> explanation(const Inputs &in, const Probed &probed);
    static QString logSummary(const Inputs &in);
    static std::optional<FolderAccessProblem> folderAccessProblem(const Inputs &in, const Probed &probed);
    static bool showsStartHint(const Inputs &in, const Probed &probed);

    // The queue is watching its folder and not paused.
    static bool queueRuns(const Status &s);
    // Nothing to say: switched off with nothing counted, skipped or wrong. The light takes no room.
    static bool isHidden(const Inputs &in);
    // The light's count and alert badges.
    static int badge(const Inputs &in);
    static int alert(const Inputs &in);
};
