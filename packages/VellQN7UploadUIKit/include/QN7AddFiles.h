#pragma once

#include <QStringList>

class QFileDialog;
class QWidget;
class QN7UploadStation;

// The choosers of "Choose Files…" and "Choose Folder…": Qt's file dialog cannot choose files
// and folders at once, so there are two. Each opens without blocking and hands what was chosen
// to QN7DropZone::accept; a cancelled dialog does nothing.
class QN7AddFiles {
public:
    // Photos and movies, several at a time. The dialog deletes itself when it closes.
    static QFileDialog *chooseFiles(QWidget *parent, QN7UploadStation *station);
    // One folder; the station adds the files in it.
    static QFileDialog *chooseFolder(QWidget *parent, QN7UploadStation *station);
    // "Photos and movies (*.[jJ][pP][gG] …)": the dialog matches names with case on Linux, so
    // every letter of an extension is given in both cases.
    static QString nameFilter(const QStringList &movieExtensions);
};
