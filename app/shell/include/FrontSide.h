#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QN7AccountCheckRow;
class QN7ImportRow;
class QN7StationMessage;
class QN7UploadQueueSection;
class QN7UploadStation;
class QStackedLayout;
class RunPauseButton;
class StatusLine;
class VersionFooter;

// The upload page: where files go (account and location, and the account check), the run
// switch with its one-line status, the import's progress and the station's report of what a
// person did, the forUpload and done lists, and the version line. The whole page takes dropped
// files and folders ("Drop to add" shows while a drag hovers), and opens the file chooser on the
// application's "Add Files…" command.
class FrontSide : public QWidget {
    Q_OBJECT
public:
    explicit FrontSide(QN7UploadStation *station, QWidget *parent = nullptr);

    QLabel *destinationText() const { return m_destination; }
    StatusLine *statusLine() const { return m_status; }
    RunPauseButton *runButton() const { return m_run; }
    QN7ImportRow *importRow() const { return m_import; }
    QN7StationMessage *stationMessage() const { return m_message; }
    QN7UploadQueueSection *queueSection() const { return m_queue; }
    QWidget *dropOverlay() const { return m_overlay; }
    // True while the destination line is stacked (a narrow window).
    bool destinationStacked() const { return m_stacked; }
    // The file chooser the last "Add Files…" or "Add Folder…" opened, while it is open.
    QWidget *openChooser() const { return m_chooser; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followConfig();
    void layoutDestination();
    void setTargeted(bool on);

    QPointer<QN7UploadStation> m_station;
    QWidget *m_destinationLine;
    QLabel *m_destination;
    QN7AccountCheckRow *m_checkRow;
    StatusLine *m_status;
    RunPauseButton *m_run;
    QN7ImportRow *m_import;
    QN7StationMessage *m_message;
    QN7UploadQueueSection *m_queue;
    VersionFooter *m_footer;
    QWidget *m_overlay;
    QPointer<QWidget> m_chooser;
    bool m_stacked = false;
};
