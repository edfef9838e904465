#pragma once

#include "QN7Section.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QN7UploadStation;
class SettingsStore;

// The "Queue" settings section: whether queue rows show thumbnails and how an uploading photo
// shows its progress. It only writes settings; the queue views read the same keys.
class QN7UploadDisplaySection : public QN7Section {
    Q_OBJECT
public:
    explicit QN7UploadDisplaySection(QN7UploadStation *station, QWidget *parent = nullptr);

    QCheckBox *thumbnailsToggle() const { return m_thumbnails; }
    QComboBox *progressPicker() const { return m_progress; }
    QLabel *caption() const { return m_caption; }

private:
    void follow();

    SettingsStore *m_store;
    QString m_thumbnailsKey;
    QString m_progressKey;
    QCheckBox *m_thumbnails;
    QComboBox *m_progress;
    QLabel *m_caption;
};
