#pragma once

#include <QPointer>
#include <QToolButton>

class QN7UploadStation;

// The page's play / pause switch: flips the station's run wish.
class RunPauseButton : public QToolButton {
    Q_OBJECT
public:
    explicit RunPauseButton(QN7UploadStation *station, QWidget *parent = nullptr);

private:
    void follow();
    QPointer<QN7UploadStation> m_station;
};
