#pragma once

#include <QObject>

// The process-wide "VellHttpUploaderAddFiles" notice: the application's "Add Files…" and
// "Add Folder…" commands post it, and the upload page (when a main window is open) opens its
// chooser. With no window open nothing happens.
class AddFilesCommand : public QObject {
    Q_OBJECT
public:
    static AddFilesCommand &shared();

    void postAddFiles() { Q_EMIT addFiles(); }
    void postAddFolder() { Q_EMIT addFolder(); }

Q_SIGNALS:
    void addFiles();
    void addFolder();

private:
    AddFilesCommand() = default;
};
