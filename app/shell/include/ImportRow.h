#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QN7ProgressRing;
class QN7UploadStation;

// Shown only while files are being added: a small ring, "Adding n of m…" and "Cancel", which
// cancels the import and nothing else.
class ImportRow : public QWidget {
    Q_OBJECT
public:
    explicit ImportRow(QN7UploadStation *station, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void follow();

    QPointer<QN7UploadStation> m_station;
    QN7ProgressRing *m_ring;
    QLabel *m_label;
    QPushButton *m_cancel;
};
