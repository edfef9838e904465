#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// One folder setting: "<title>:", the path exactly as stored (red unless it names an existing
// directory once "~" is expanded), "Change…" to pick another folder, and a button that shows
// the folder in the file manager. Whether the path is a directory is asked on a worker when the
// row shows, when the path changes, on recheck() and when the window becomes active, never while
// painting: a test per repaint would freeze the window on a hung network mount.
class QN7UploadFolderRow : public QWidget {
    Q_OBJECT
public:
    QN7UploadFolderRow(const QString &title, const QString &path, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString path() const { return m_path; }
    // Shows a new path (from the store); emits nothing.
    void setPath(const QString &path);
    // Asks again whether the path is a directory.
    void recheck();
    // Known answer of the last test: the path is an existing directory.
    bool pathIsDirectory() const { return m_isDirectory; }
    bool pathTestPending() const { return m_pending > 0; }

    QPushButton *changeButton() const { return m_change; }
    QToolButton *revealButton() const { return m_reveal; }
    QLabel *pathLabel() const { return m_pathLabel; }

    // "~" or "~/…" expanded to the home folder; anything else as it is.
    static QString expandTilde(const QString &path);

Q_SIGNALS:
    // The user picked a folder.
    void pathPicked(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPath();
    void chooseFolder();

    QString m_title;
    QString m_path;
    bool m_isDirectory = false;
    int m_pending = 0;
    quint64 m_generation = 0;
    QLabel *m_pathLabel;
    QPushButton *m_change;
    QToolButton *m_reveal;
};
