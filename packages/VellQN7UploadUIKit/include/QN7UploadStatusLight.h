#pragma once

#include "QN7AccountCheck.h"
#include "QN7UploadCounts.h"
#include "UploadStatusLight.h"

#include <QWidget>

class QN7UploadStation;
class UploadStatusLightController;
class UploadStatusLightView;

// The station behind the upload status light: it turns the station's counts, run wish, hold,
// folder problem and account check into the light's snapshot, follows their change signals (no
// polling), and gives the light the two station actions a status light can offer: start the
// uploads and check the account again. The light never hides and never reports skipped files.
class QN7UploadStatusLight : public QWidget {
    Q_OBJECT
public:
    QN7UploadStatusLight(QN7UploadStation *station, const QString &systemImage, const QString &name, qreal diameter,
                         const std::optional<QColor> &fill, const std::optional<QColor> &readyTint,
                         const QString &logCategory, const std::optional<UploadStatusLight::Action> &extraAction,
                         QWidget *parent = nullptr);

    static UploadStatusLight::Status status(const QN7UploadCounts &counts, bool wantsRunning,
                                            const std::optional<QString> &accountHold,
                                            const std::optional<QString> &sourceFolderProblem,
                                            const QN7AccountCheck::State &account,
                                            const std::optional<QString> &settingsProblem = std::nullopt);
    static UploadStatusLight::Status status(const QN7UploadStation &station);

    UploadStatusLightController *controller() const { return m_controller; }
    UploadStatusLightView *view() const { return m_view; }

private:
    void follow();

    QN7UploadStation *m_station;
    UploadStatusLightController *m_controller;
    UploadStatusLightView *m_view;
};
