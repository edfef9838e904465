#pragma once

#include "QN7Section.h"

class QN7DropZone;
class QN7UploadStation;

// The "Add Files" section: the drop zone for the station.
class QN7UploadAddFilesSection : public QN7Section {
    Q_OBJECT

public:
    explicit QN7UploadAddFilesSection(QN7UploadStation *station, QWidget *parent = nullptr);
    QN7DropZone *dropZone() const { return m_zone; }

private:
    QN7DropZone *m_zone;
};
