#pragma once

#include <QLabel>

class QTimer;
class QN7UploadStation;

// What the station last reported of an action a person took (adding files, Move to Trash,
// Upload Again, a refusal while one runs), shown where they acted: one caption line of up to two
// lines that appears when the station reports and goes again after a while, or at once when the
// station clears its report. Screen readers get it as a notification, announced each time a new
// report appears.
class QN7StationMessage : public QLabel {
    Q_OBJECT
public:
    explicit QN7StationMessage(QN7UploadStation *station, QWidget *parent = nullptr);

    // How long a report stays on screen.
    static constexpr int defaultShownMs = 15000;
    void setShownMs(int ms);
    int shownMs() const;

private:
    void follow();

    QN7UploadStation *m_station;
    QTimer *m_hide;
};
