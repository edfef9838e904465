#pragma once

#include <QPointer>
#include <QWidget>

class ElidedLabel;
#include <QFileDialog>
class QLabel;
class QPushButton;

// A labelled folder path with "Choose…" (a folders-only picker) and "Reveal" (shows the folder
// selected in the file manager). path is the bound value: it changes only through a chosen
// folder or setPath, and pathChanged tells the owner.
class FolderPickerWithReveal : public QWidget {
    Q_OBJECT
public:
    FolderPickerWithReveal(const QString &label, const QString &path = {}, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);

    // The desktop's own dialog (the default) or Qt's.
    void setUseNativeDialog(bool native) { m_native = native; }
    // The picker while it is open.
    QFileDialog *dialog() const { return m_dialog; }

    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *revealButton() const { return m_reveal; }
    QString shownPath() const;

public Q_SLOTS:
    void choose();
    void reveal();

Q_SIGNALS:
    void pathChanged(const QString &path);

private:
    void sync();
    QString m_path;
    bool m_native = true;
    QLabel *m_label;
    ElidedLabel *m_pathLabel;
    QPushButton *m_choose;
    QPushButton *m_reveal;
    QPointer<QFileDialog> m_dialog;
};
