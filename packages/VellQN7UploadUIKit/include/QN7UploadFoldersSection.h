#pragma once

#include <QPointer>
#include "QN7Section.h"

class QN7UploadFolderRow;
class QN7UploadStation;

// The "Upload Folders" settings section: the upload folder and the done folder of one station,
// each a folder row; a picked folder is stored under the station's key exactly as chosen and the
// station applies it. A host may append a widget of its own below the two rows.
class QN7UploadFoldersSection : public QN7Section {
    Q_OBJECT
public:
    explicit QN7UploadFoldersSection(QN7UploadStation *station, QWidget *extra = nullptr, QWidget *parent = nullptr);

    QN7UploadFolderRow *forUploadRow() const { return m_forUpload; }
    QN7UploadFolderRow *doneRow() const { return m_done; }

private:
    QPointer<QN7UploadStation> m_station;
    QN7UploadFolderRow *m_forUpload;
    QN7UploadFolderRow *m_done;
};
