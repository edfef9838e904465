#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QN7ImportRow;
class QN7UploadStation;

// The dashed drop target of the "Add Files" section: photos, movies and folders dropped on it
// or chosen with "Choose Files…" or "Choose Folder…" go to the station; while an import runs it
// shows its progress with "Cancel" instead; below, the station's last import message.
class QN7DropZone : public QWidget {
    Q_OBJECT

public:
    explicit QN7DropZone(QN7UploadStation *station, QWidget *parent = nullptr);

    // Keeps the local files, in order, and hands them to the station's add; nothing when none
    // remain. Returns at once.
    static void accept(const QList<QUrl> &urls, QN7UploadStation *station);

    bool dropTargeted() const { return m_targeted; }
    void setDropTargeted(bool on);
    // The border's colour now: the accent while a drag hovers, else the dimmed secondary.
    QColor borderColor() const;

    QWidget *idlePart() const { return m_idle; }
    QN7ImportRow *importRow() const { return m_importRow; }
    QPushButton *chooseFilesButton() const { return m_chooseFiles; }
    QPushButton *chooseFolderButton() const { return m_chooseFolder; }
    QLabel *messageLabel() const { return m_message; }

    static constexpr int minimumZoneHeight = 110;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();

    QN7UploadStation *m_station;
    bool m_targeted = false;
    QWidget *m_idle;
    QLabel *m_symbol;
    QN7ImportRow *m_importRow;
    QPushButton *m_chooseFiles;
    QPushButton *m_chooseFolder;
    QLabel *m_message;
};
