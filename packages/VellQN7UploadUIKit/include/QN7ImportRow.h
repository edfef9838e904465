#pragma once

#include "QN7ImportProgress.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QN7ProgressRing;
class QN7UploadStation;

// The progress of the running import of added files: a small ring, "Adding 3 of 10…" and a
// "Cancel" button that asks the station to stop the import. It shows itself only while the
// queue reports an import. On one line (the upload page: the button at the far end) or stacked
// (the drop zone: the button below, centred).
class QN7ImportRow : public QWidget {
    Q_OBJECT

public:
    enum class Layout { oneLine, stacked };

    QN7ImportRow(QN7UploadStation *station, Layout layout, QWidget *parent = nullptr);

    // "Adding 3 of 10…", both counts in the user's locale.
    static QString text(const QN7ImportProgress &progress);
    // completed / total; 0 while the total is below 1.
    static double fraction(const QN7ImportProgress &progress);

    QN7ProgressRing *ring() const { return m_ring; }
    QLabel *label() const { return m_label; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void follow();

    QN7UploadStation *m_station;
    QN7ProgressRing *m_ring;
    QLabel *m_label;
    QPushButton *m_cancel;
};
