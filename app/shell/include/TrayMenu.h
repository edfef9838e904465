#pragma once

#include "UploaderModel.h"

#include <QLocale>
#include <QMenu>

#include <functional>

class MenuCountSnapshot;
class QN7UploadStation;

// The tray's menu: the run switch of the first station, the waiting count, the window and quit.
// "Uploading" shows the user's wish, not whether a hold keeps the queue still.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    TrayMenu(QN7UploadStation *station, MenuCountSnapshot *snapshot, std::function<void()> bringForward,
             QWidget *parent = nullptr);

    // "<n> waiting in forUpload", grouped digits; 0 is shown too. Failed files are counted
    // apart, as the window counts them: "<n> waiting · <f> failed in forUpload". A folder that
    // cannot be read has no counts: "Can't read forUpload".
    static QString countLine(const FolderCounts &counts, const QLocale &locale = QLocale());
    static QString countLine(int waiting, const QLocale &locale = QLocale());

    QAction *uploadingAction() const { return m_uploading; }
    QAction *countAction() const { return m_count; }
    QAction *openAction() const { return m_open; }
    QAction *quitAction() const { return m_quit; }

private:
    void showCount();

    QN7UploadStation *m_station;
    MenuCountSnapshot *m_snapshot;
    QAction *m_uploading;
    QAction *m_count;
    QAction *m_open;
    QAction *m_quit;
};
