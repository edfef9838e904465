#pragma once

#include <QPointer>
#include "QN7Section.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QN7AccountCheckRow;
class QN7SettingLineEdit;
class QN7UploadStation;

// The "Uploads" settings section of one station: the run switch (optional), account and
// location, the live account check, how many photos and movies go at once, and what happens to
// a name that is already waiting or already done. Each control writes the station's own key and
// then tells the station, so the queue, the account check and the log follow at once.
class QN7UploadAccountSection : public QN7Section {
    Q_OBJECT
public:
    QN7UploadAccountSection(QN7UploadStation *station, bool showsRunningToggle, QWidget *parent = nullptr);

    QCheckBox *runningToggle() const { return m_running; }
    QN7SettingLineEdit *accountField() const { return m_account; }
    QN7SettingLineEdit *locationField() const { return m_location; }
    QLabel *heldWarning() const { return m_held; }
    QComboBox *photosPicker() const { return m_photos; }
    QComboBox *moviesPicker() const { return m_movies; }
    QComboBox *importCollisionPicker() const { return m_importCollision; }
    QComboBox *doneCollisionPicker() const { return m_doneCollision; }

private:
    void followStation();
    void followStore(const QString &key);

    QPointer<QN7UploadStation> m_station;
    QCheckBox *m_running = nullptr;
    QLabel *m_runningCaption = nullptr;
    QN7SettingLineEdit *m_account;
    QN7SettingLineEdit *m_location;
    QN7AccountCheckRow *m_checkRow;
    QLabel *m_held;
    QComboBox *m_photos;
    QComboBox *m_movies;
    QComboBox *m_importCollision;
    QComboBox *m_doneCollision;
};
