#pragma once

#include <QPointer>
#include <QToolButton>

class QN7UploadStation;

// The page's play / pause switch: flips the station's run wish.
class RunPauseButton : public QToolButton {
    Q_OBJECT
public:
    explicit RunPauseButton(QN7UploadStation *station, QWidget *parent = nullptr);

    // The symbol's colour in a look: grey while running, green while paused, in either case
    // standing out from the window by 3:1.
    static QColor symbolColor(bool running, const QPalette &palette);

private:
    void follow();
    QPointer<QN7UploadStation> m_station;
};
