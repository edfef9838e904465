#include "QN7UploadStatusLight.h"

#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "UploadStatusLightController.h"
#include "UploadStatusLightView.h"

#include <QHBoxLayout>

using USL = UploadStatusLight;

USL::Status QN7UploadStatusLight::status(const QN7UploadCounts &counts, bool wantsRunning,
                                         const std::optional<QString> &accountHold,
                                         const std::optional<QString> &sourceFolderProblem,
                                         const QN7AccountCheck::State &account,
                                         const std::optional<QString> &settingsProblem)
{
    USL::Status s;
    // A thumbnail waiting for its movie is a listed file that waits, as the other views count it.
    s.pendingCount = counts.waitingWith(false);
    s.uploadingCount = counts.sending;
    s.failedCount = counts.failed;
    // The run switch alone: a hold keeps the switch on, so a held queue reads as running with an
    // account problem rather than as paused.
    s.queueState = !wantsRunning        ? USL::QueueState::paused
                   : counts.sending > 0 ? USL::QueueState::uploading
                                        : USL::QueueState::idle;
    s.isScanning = wantsRunning;
    s.isEnabled = true;
    s.sourceFolderProblem = sourceFolderProblem;
    s.accountProblem = accountHold;
    s.settingsProblem = settingsProblem;
    if (account.kind() == QN7AccountCheck::State::Kind::valid && !account.text().isEmpty())
        s.eventName = account.text();
    return s;
}

USL::Status QN7UploadStatusLight::status(const QN7UploadStation &station)
{
    // No server set reads as the account problem it is to the user: nothing can be sent.
    std::optional<QString> problem = station.accountHold();
    if (!problem && !station.queue()->config().hasServer())
        problem = QN7UploadConfig::noServerText();
    return status(station.counts(), station.wantsRunning(), problem, station.queue()->sourceFolderProblem(),
                  station.account()->state(), station.settingsProblem());
}

namespace {
std::optional<QUrl> uploadFolder(const QN7UploadStation *station)
{
    return station->queue()->config().forUploadFolder;
}
} // namespace

QN7UploadStatusLight::QN7UploadStatusLight(QN7UploadStation *station, const QString &systemImage, const QString &name,
                                           qreal diameter, const std::optional<QColor> &fill,
                                           const std::optional<QColor> &readyTint, const QString &logCategory,
                                           const std::optional<USL::Action> &extraAction, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
{
    USL::Inputs in;
    in.status = status(*station);
    in.systemImage = systemImage;
    in.name = name;
    in.diameter = diameter;
    in.fill = fill;
    in.readyTint = readyTint;
    in.sessionCount = 0;
    in.logCategory = logCategory;
    in.start = [station] { station->setRunning(true); };
    in.retryAccount = [station] { station->account()->recheck(); };
    in.queueFolder = uploadFolder(station);
    in.extraAction = extraAction;
    in.calmWhenPaused = true;
    in.failuresApart = true;
    m_controller = new UploadStatusLightController(in, this);
    m_view = new UploadStatusLightView(m_controller, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    follow();
}

void QN7UploadStatusLight::follow()
{
    const auto update = [this] { m_controller->setStatus(status(*m_station)); };
    connect(m_station, &QN7UploadStation::countsChanged, this, update);
    connect(m_station, &QN7UploadStation::wantsRunningChanged, this, update);
    connect(m_station, &QN7UploadStation::accountHoldChanged, this, update);
    connect(m_station->queue(), &QN7UploadQueue::sourceFolderProblemChanged, this, update);
    connect(m_station->account(), &QN7AccountCheck::stateChanged, this, update);
    connect(m_station->queue(), &QN7UploadQueue::configChanged, this,
            [this] { m_controller->setQueueFolder(uploadFolder(m_station)); });
    // Until the folder's first listing the station has counted nothing: the light's first log
    // line waits for the counts of that listing, which the station publishes as it comes.
    if (!m_station->queue()->hasListed()) {
        m_controller->setStatusKnown(false);
        connect(
            m_station->queue(), &QN7UploadQueue::listed, this, [this] { m_controller->setStatusKnown(true); },
            Qt::SingleShotConnection);
    }
}
